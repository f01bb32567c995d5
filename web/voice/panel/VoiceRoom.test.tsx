import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { createVoiceHarness, type HarnessOptions } from '../testing/voiceSessionHarness';
import { VoiceRoom } from './VoiceRoom';

describe('VoiceRoom', () => {
  const view = useTestRoot();

  async function show(options: HarnessOptions = {}) {
    const h = createVoiceHarness(options);
    const onDisconnect = vi.fn();
    view.render(
      <VoiceRoom
        channelId="lounge"
        identity="me"
        serverUrl="http://127.0.0.1:4000"
        onParticipantsChange={vi.fn()}
        onDisconnect={onDisconnect}
        makeDeps={() => h.deps}
      />,
    );
    await act(async () => {
      await vi.waitFor(() => {
        if (h.rooms.length === 0 && h.errors.length === 0 && h.requests.length === 0) throw new Error('not joined');
      });
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    return { h, onDisconnect };
  }

  const button = (label: string) =>
    Array.from(view.container.querySelectorAll<HTMLButtonElement>('button')).find(
      (b) => b.getAttribute('aria-label') === label || b.textContent?.trim() === label,
    );
  const press = async (label: string) => {
    await act(async () => {
      button(label)!.click();
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
  };

  it('joins on its own, offers the controls, and offers "Join" again after leaving', async () => {
    const { onDisconnect } = await show();
    await vi.waitFor(() => expect(view.container.textContent).toContain('● Connected · #lounge'));
    expect(button('Mute')).toBeTruthy();
    // Deafening is shown with a speaker, struck out while deafened.
    const icon = (label: string) => button(label)?.querySelector('svg')?.getAttribute('class');
    expect(icon('Deafen')).toBe('tabler-icon tabler-icon-volume');
    await press('Deafen');
    expect(icon('Undeafen')).toBe('tabler-icon tabler-icon-volume-off');
    await press('Undeafen');
    // Deafening turned the microphone off, and undeafening leaves it off.
    expect(button('Unmute')).toBeTruthy();
    await press('Stats');
    expect(view.container.textContent).toContain('ConnectionMeasuring…');
    await press('Leave');
    expect(onDisconnect).toHaveBeenCalledTimes(1);
    expect(view.container.textContent).toContain('# lounge');
    expect(button('Join')).toBeTruthy();
  });

  it('disables the microphone while server muted, and the deafen button while server deafened', async () => {
    await show({ token: { serverDeafened: true } });
    await vi.waitFor(() => expect(button('Unmute')?.disabled).toBe(true));
    expect(button('Undeafen')?.disabled).toBe(true);
  });

  it('says plainly when no room engine can carry the room', async () => {
    const { h } = await show({ noRoomEngine: true });
    expect(h.errors).toHaveLength(1);
    expect(view.container.textContent).toContain("Voice needs the host's room engine");
    expect(button('Join')).toBeTruthy();
  });

  it('shows the connection lost while the media client retries, until it is back', async () => {
    const { h } = await show();
    await vi.waitFor(() => expect(view.container.textContent).toContain('● Connected · #lounge'));
    const status = () => view.container.querySelector('[role="status"]')?.textContent ?? null;
    expect(status()).toBeNull();
    await act(async () => h.rooms[0]!.emit({ type: 'reconnecting' }));
    expect(status()).toBe('Reconnecting…');
    expect(button('Leave')).toBeTruthy();
    await act(async () => h.rooms[0]!.emit({ type: 'reconnected' }));
    expect(status()).toBeNull();
  });

  it('says why a plain ws:// media address was refused', async () => {
    const { h } = await show({ token: { livekitUrl: 'ws://voice.example.com:7880' } });
    await vi.waitFor(() => expect(button('Join')).toBeTruthy());
    expect(h.rooms).toEqual([]);
    expect(view.container.querySelector('[role="alert"]')?.textContent).toBe(
      "Voice signaling isn't encrypted for this server, so the channel was not joined.",
    );
  });

  it('shows why a screen share did not start', async () => {
    const { h } = await show();
    await vi.waitFor(() => expect(button('Share screen')).toBeTruthy());
    h.rooms[0]!.publishError = new Error('Screen sharing is not available in a Wayland session yet.');
    await press('Share screen');
    expect(view.container.querySelector('[role="alert"]')?.textContent).toBe('Screen sharing is not available in a Wayland session yet.');
  });
});
