// The participant menu as the channel column's row mounts it: only while its request is open. What
// the menu opens (a moderation dialog, the profile card) must outlive the menu itself.
import { act, useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { acting } from '../../foundation/testing/railTestKit';
import { fakeServer, resetStore } from '../../foundation/testing/rootTestKit';
import { testMember } from '../../foundation/testing/testMember';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { ParticipantMenu } from './VoiceRoomViewProvider';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));

const SERVER = 'https://chat.example';
const OWNER = 'K-owner';
const TIM = 'K-tim';

let requestsEnded = 0;
let rightClick: () => void = () => undefined;

/** Mounts the menu as the row does: from a right-click until the request's close. */
function Row() {
  const [at, setAt] = useState<{ x: number; y: number } | null>({ x: 20, y: 20 });
  rightClick = () => setAt({ x: 30, y: 30 });
  const member = useAppStore.getState().members[SERVER]!.find((m) => m.publicKey === TIM)!;
  if (!at) return null;
  return (
    <ParticipantMenu
      viewerKey={OWNER}
      request={{
        serverUrl: SERVER,
        identity: 'tim',
        position: at,
        isSelf: false,
        member,
        onClose: () => {
          requestsEnded++;
          setAt(null);
        },
      }}
    />
  );
}

const entries = () => [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].map((e) => e.textContent);
const press = (label: string) =>
  acting(() => [...document.querySelectorAll<HTMLElement>('[role="menuitem"], button')].find((e) => e.textContent === label)!.click());
const pageText = () => document.body.textContent ?? '';

describe('the participant menu of a member', () => {
  const view = useTestRoot();

  beforeEach(() => {
    resetStore();
    requestsEnded = 0;
    api.authedFetch.mockReset();
    api.authedFetch.mockImplementation(fakeServer({ 'POST /moderation/voice-kick': {}, 'POST /moderation/server-mute': {} }).authedFetch);
    const store = useAppStore.getState();
    store.setMembers(SERVER, [testMember(OWNER, 'Olive', { role: 'owner' }), testMember(TIM, 'tim')]);
    store.setMyPermissions(SERVER, ['moderate_voice']);
  });
  
  it('"Kick from Voice" shows its dialog after the menu has gone; the request ends when the dialog closes', async () => {
    await act(async () => view.render(<Row />));
    expect(entries()).toEqual(['View Profile', 'Kick from Voice', 'Server Mute', 'Server Deafen', 'Ban from Voice']);
    await press('Kick from Voice');
    expect(entries()).toEqual([]);
    expect(pageText()).toContain("Disconnects them from their current voice channel. They can join again right away — this doesn't ban them.");
    expect(requestsEnded).toBe(0);
    await press('Cancel');
    expect(pageText()).not.toContain('Disconnects them');
    expect(requestsEnded).toBe(1);
  });

  it('"Ban from Voice" and "View Profile" keep what they open; a right-click shows the menu again', async () => {
    await act(async () => view.render(<Row />));
    await press('Ban from Voice');
    expect(pageText()).toContain('Prevents them from joining any voice channel. They can still use text chat.');
    await act(async () => rightClick());
    expect(entries()).toContain('Kick from Voice');
    await press('View Profile');
    expect(document.querySelector(`[data-profile-card="${TIM}"]`)).not.toBeNull();
    expect(requestsEnded).toBe(0);
  });

  it('a one-press entry, Escape or a click elsewhere ends the request at once', async () => {
    await act(async () => view.render(<Row />));
    await press('Server Mute');
    expect(requestsEnded).toBe(1);
    expect(api.authedFetch.mock.calls.map(([, path]) => path)).toEqual(['/moderation/server-mute']);

    await act(async () => rightClick());
    await act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect([requestsEnded, entries().length]).toEqual([2, 0]);

    await act(async () => rightClick());
    // The click that opened the menu is let past; one after that closes it.
    await act(() => new Promise((done) => setTimeout(done, 5)));
    await act(async () => document.body.click());
    expect([requestsEnded, entries().length]).toEqual([3, 0]);
  });
});
