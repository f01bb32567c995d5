import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchDmReadState } from '../../foundation/session/endpoints';
import { resetSocketRegistryForTests } from '../../foundation/session/socketRegistry';
import { playDirectMessageSound } from '../../foundation/sound/sounds';
import { useAppStore } from '../../foundation/store/appStore';
import { FakeSocket } from '../../foundation/testing/fakeSocket';
import { setVisibility } from '../../foundation/testing/fakeNotification';
import { installFakeSockets } from '../../foundation/testing/sessionTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { useDmReading } from './dmReading';
import { DmWatchers } from './DmWatchers';
import { BEA, CAL, MALLORY, ME, OTHER_RELAY, RELAY, friendOf, identityOf, wireMessage } from './testing/dmTestKit';

vi.mock('../../foundation/session/endpoints', () => ({
  fetchDmReadState: vi.fn(),
  markDmConversationRead: vi.fn(async () => undefined),
}));
vi.mock('../../foundation/sound/sounds', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../../foundation/sound/sounds')>();
  return { ...actual, playSound: vi.fn(), playDirectMessageSound: vi.fn() };
});

const view = useTestRoot();
const THIRD = 'https://third.example';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  vi.spyOn(Math, 'random').mockReturnValue(0);
  localStorage.clear();
  setVisibility('visible');
  installFakeSockets({ [RELAY]: 'tok', [OTHER_RELAY]: 'tok', [THIRD]: 'tok' });
  useAppStore.setState({
    friends: [friendOf(BEA), friendOf(CAL, { relayServerUrl: OTHER_RELAY }), friendOf(MALLORY)],
    dmCache: {},
    dmUnread: {},
  });
  useDmReading.setState({ openFriendKey: null });
  vi.mocked(fetchDmReadState).mockReset().mockResolvedValue({});
  vi.mocked(playDirectMessageSound).mockClear();
});

afterEach(() => {
  resetSocketRegistryForTests();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** Lets the answers, the platform's crypto (which finishes outside the timers) and the effects run. */
async function flush() {
  for (let i = 0; i < 20; i++) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
      await new Promise((resolve) => setImmediate(resolve));
    });
  }
}

async function show() {
  view.render(<DmWatchers identity={identityOf(ME)} />);
  await flush();
}

const hosts = (sockets: FakeSocket[]) => sockets.filter((s) => s.isLive).map((s) => new URL(s.url).host);

describe('the watchers', () => {
  it('one per relay server of the friends, in the order of first appearance', async () => {
    await show();
    expect(hosts(FakeSocket.created)).toEqual(['relay.example', 'other.example']);
  });

  it('a relay nobody uses any more loses its watcher; a new one gets one', async () => {
    await show();
    const other = FakeSocket.latestFor(OTHER_RELAY);
    act(() => useAppStore.setState({ friends: [friendOf(BEA), friendOf(CAL, { relayServerUrl: THIRD })] }));
    await flush();
    expect(other.isLive).toBe(false);
    expect(hosts(FakeSocket.created)).toEqual(['relay.example', 'third.example']);
  });

  it('ask each relay for the unread counts when ready, and again after a reconnect', async () => {
    vi.mocked(fetchDmReadState).mockImplementation(async (url) =>
      url === RELAY ? { [BEA.publicKey]: { unreadCount: 2 } } : { [CAL.publicKey]: { unreadCount: 0 } },
    );
    await show();
    expect(useAppStore.getState().dmUnread).toEqual({ [BEA.publicKey]: 2, [CAL.publicKey]: 0 });
    expect(playDirectMessageSound).toHaveBeenCalledTimes(1);

    vi.mocked(fetchDmReadState).mockResolvedValue({ [BEA.publicKey]: { unreadCount: 5 } });
    const socket = FakeSocket.latestFor(RELAY);
    act(() => socket.accept());
    act(() => socket.drop(1006));
    await act(async () => void (await vi.advanceTimersByTimeAsync(1000)));
    act(() => FakeSocket.latestFor(RELAY).accept());
    await flush();
    expect(useAppStore.getState().dmUnread[BEA.publicKey]).toBe(5);
  });

  it('a "DIRECT_MESSAGE" on a relay socket joins its conversation and counts', async () => {
    await show();
    const socket = FakeSocket.latestFor(RELAY);
    act(() => socket.accept());
    act(() => socket.deliver({ type: 'DIRECT_MESSAGE', ...wireMessage(BEA, ME, 'hi there', { id: 3 }) }));
    act(() => socket.deliver({ type: 'DIRECT_MESSAGE', ...wireMessage(BEA, ME, 'and more', { id: 4, timestamp: '2025-06-01T10:00:01.000Z' }) }));
    const shown = () => useAppStore.getState().dmCache[BEA.publicKey]?.messages.map((m) => m.content) ?? [];
    // Opening envelopes in the page takes a while; wait for both rather than for a fixed time.
    for (let round = 0; round < 50 && shown().length < 2; round++) await flush();
    expect(shown()).toEqual(['hi there', 'and more']);
    expect(useAppStore.getState().dmUnread[BEA.publicKey]).toBe(2);
  });
});
