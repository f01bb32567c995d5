import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Identity } from '../../foundation/model';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { resetVoiceRoomState, setLocalScreenStream } from '../../voice/session/voiceRoomState';
import { DeviceSyncDialog } from './DeviceSyncDialog';
import type { SyncQrImage } from './syncQrImage';

const IDENTITY: Identity = { publicKey: 'pk', username: 'ann', encryptionPublicKey: '', servers: [], sessionTokens: {}, favGifs: [] };
const IMAGE: SyncQrImage = { dataUrl: 'data:image/gif;base64,R0lGODlhAQABAAAAACw=', size: 297, moduleCount: 97 };

type Answer = { code: string; image: SyncQrImage };

/** Each making of a code waits until the test answers it. */
function heldMaker() {
  const pending: { resolve(answer: Answer): void; reject(error: unknown): void }[] = [];
  const make = vi.fn(() => new Promise<Answer>((resolve, reject) => pending.push({ resolve, reject })));
  return { make, pending };
}

const flush = () => act(async () => {});
const text = () => document.querySelector('[data-device-sync]')?.textContent ?? '';
const qr = () => document.querySelector('img[alt="Sync QR code"]');
const shownCode = () => document.querySelector('[data-sync-code]')?.textContent ?? null;
const button = (label: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === label);
const tick = (seconds: number) => act(() => vi.advanceTimersByTime(seconds * 1000));

describe('DeviceSyncDialog', () => {
  const view = useTestRoot();
  beforeEach(() => vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'] }));
  afterEach(() => {
    vi.useRealTimers();
    act(() => resetVoiceRoomState());
  });

  it('says "Generating…" while the first code is made, then counts its 120 s down and lets a new one be made', async () => {
    const maker = heldMaker();
    view.render(<DeviceSyncDialog open onClose={() => {}} identity={IDENTITY} makeSync={maker.make} />);
    expect(text()).toContain('Generating…');
    expect(text()).not.toContain('Code expired.');
    await tick(5);
    maker.pending[0]!.resolve({ code: 'ABCDEFGH', image: IMAGE });
    await flush();
    expect(shownCode()).toBe('ABCDEFGH');
    expect(qr()?.getAttribute('src')).toBe(IMAGE.dataUrl);
    expect(text()).toContain('Enter this code on your phone');

    for (const [after, line] of [
      [0, 'Expires in 120s'],
      [1, 'Expires in 119s'],
      [118, 'Expires in 1s'],
    ] as const) {
      await tick(after);
      expect(text()).toContain(line);
    }
    await tick(1);
    expect(shownCode()).toBeNull();
    expect(qr()).toBeNull();
    expect(text()).toContain('Code expired.');

    act(() => button('Generate new code')!.click());
    expect(text()).toContain('Generating…');
    maker.pending[1]!.resolve({ code: 'JKMNPQRS', image: IMAGE });
    await flush();
    expect(shownCode()).toBe('JKMNPQRS');
    expect(text()).toContain('Expires in 120s');
    expect(maker.make).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['its own message', new Error('Device sync is not available in this context'), 'Device sync is not available in this context'],
    ['the general text when it has none', new Error(''), 'Could not generate sync code'],
    ['the general text for a bare rejection', undefined, 'Could not generate sync code'],
  ])('shows a failure with %s', async (_name, error, shown) => {
    const maker = heldMaker();
    view.render(<DeviceSyncDialog open onClose={() => {}} identity={IDENTITY} makeSync={maker.make} />);
    maker.pending[0]!.reject(error);
    await flush();
    expect(text()).toContain(shown);
    expect(text()).not.toContain('Generating…');
  });

  it('makes a fresh code on every opening and drops an answer that comes after closing', async () => {
    const maker = heldMaker();
    const draw = (open: boolean) => view.render(<DeviceSyncDialog open={open} onClose={() => {}} identity={IDENTITY} makeSync={maker.make} />);
    draw(true);
    draw(false);
    maker.pending[0]!.resolve({ code: 'ABCDEFGH', image: IMAGE });
    await flush();
    draw(true);
    expect(text()).toContain('Generating…');
    maker.pending[1]!.resolve({ code: 'JKMNPQRS', image: IMAGE });
    await flush();
    expect(shownCode()).toBe('JKMNPQRS');
  });

  it.each([
    ['not sharing', false],
    ['sharing the screen', true],
  ])('while %s shows the QR code and the code only when no one else can see them', async (_name, sharing) => {
    if (sharing) act(() => setLocalScreenStream(new MediaStream()));
    const maker = heldMaker();
    view.render(<DeviceSyncDialog open onClose={() => {}} identity={IDENTITY} makeSync={maker.make} />);
    maker.pending[0]!.resolve({ code: 'ABCDEFGH', image: IMAGE });
    await flush();
    expect(qr() !== null).toBe(!sharing);
    expect(text().includes('ABCDEFGH')).toBe(!sharing);
    expect(document.body.innerHTML.includes(IMAGE.dataUrl)).toBe(!sharing);
    expect(text().includes('Hidden while you share your screen')).toBe(sharing);
    expect(text()).toContain('Expires in 120s');

    // The share starting or stopping with the dialog open changes what is drawn at once.
    act(() => setLocalScreenStream(sharing ? null : new MediaStream()));
    expect(qr() !== null).toBe(sharing);
    expect(text().includes('ABCDEFGH')).toBe(sharing);
  });
});
