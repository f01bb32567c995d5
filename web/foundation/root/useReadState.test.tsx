import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeSocket } from '../testing/fakeSocket';
import { installFakeSockets } from '../testing/sessionTestKit';
import { resetSocketRegistryForTests } from '../session/socketRegistry';
import { useAppStore } from '../store/appStore';
import type { Channel } from '../model';
import { useTestRoot } from '../testing/testRoot';
import { fakeServer, flush, resetStore } from '../testing/rootTestKit';
import { useReadState } from './useReadState';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../session/apiClient', async (original) => ({
  ...(await original<typeof import('../session/apiClient')>()),
  authedFetch: api.authedFetch,
}));
const sounds = vi.hoisted(() => ({ playSound: vi.fn() }));
vi.mock('../sound/sounds', async (original) => ({
  ...(await original<typeof import('../sound/sounds')>()),
  playSound: sounds.playSound,
}));

const A = 'https://a.example';
const ME = 'me';

let server = fakeServer({});

/** A "NEW_MESSAGE" event with every field the socket layer expects. */
function newMessage(fields: Record<string, unknown>) {
  return { type: 'NEW_MESSAGE', content: 'hi', senderName: 'X', timestamp: '2026-01-01T00:00:00.000Z', ...fields };
}

function Reader({ serverUrl, channelId }: { serverUrl: string | null; channelId: string | null }) {
  useReadState(serverUrl, channelId, ME);
  return null;
}

beforeEach(() => {
  resetStore();
  localStorage.clear();
  useAppStore
    .getState()
    .setChannels(A, ['c1', 'c2', 'c3', 'c4', 'c5'].map((id, position): Channel => ({ id, name: id, type: 'text', position })));
  installFakeSockets({ [A]: 'tok' });
  sounds.playSound.mockClear();
  server = fakeServer({
    'GET /me/read-state': { c1: { unread: true, mentionCount: 2 }, c2: { unread: true, mentionCount: 0 } },
    'POST /channels/c1/read': {},
    'POST /channels/c2/read': {},
  });
  api.authedFetch.mockImplementation(server.authedFetch);
});

afterEach(() => resetSocketRegistryForTests());

describe('useReadState', () => {
  const view = useTestRoot();

  it('loads the read state, then marks the channel on screen read here and on the server', async () => {
    view.render(<Reader serverUrl={A} channelId="c1" />);
    await act(() => flush(20));
    expect(useAppStore.getState().readState[A]).toEqual({
      c1: { unread: false, mentionCount: 0 },
      c2: { unread: true, mentionCount: 0 },
    });
    expect(server.count('POST', '/channels/c1/read')).toBe(1);

    view.render(<Reader serverUrl={A} channelId="c2" />);
    await act(() => flush(20));
    expect(useAppStore.getState().readState[A]?.c2).toEqual({ unread: false, mentionCount: 0 });
    expect(server.count('POST', '/channels/c2/read')).toBe(1);
    expect(server.count('GET', '/me/read-state')).toBe(1);
  });

  it('counts messages of other channels once, and mentions with the cue', async () => {
    view.render(<Reader serverUrl={A} channelId="c1" />);
    await act(() => flush(20));
    const socket = FakeSocket.latest();
    act(() => socket.accept());

    act(() => {
      socket.deliver(newMessage({ id: 5, channelId: 'c3', senderId: 'x' }));
      socket.deliver(newMessage({ id: 5, channelId: 'c3', senderId: 'x' }));
      socket.deliver(newMessage({ id: 6, channelId: 'c1', senderId: 'x', mentionedPublicKeys: [ME] }));
      socket.deliver(newMessage({ id: 7, channelId: 'c4', senderId: ME }));
      socket.deliver(newMessage({ id: 8, channelId: 'c5', senderId: 'x', mentionedPublicKeys: [ME] }));
      socket.deliver(newMessage({ id: 9, channelId: 'made-up', senderId: 'x', mentionedPublicKeys: [ME] }));
    });
    const state = useAppStore.getState().readState[A]!;
    expect(Object.keys(state).sort()).toEqual(['c1', 'c2', 'c3', 'c5']);
    expect(state.c3).toEqual({ unread: true, mentionCount: 0 });
    expect(state.c1).toEqual({ unread: false, mentionCount: 0 });
    expect(state.c4).toBeUndefined();
    expect(state.c5).toEqual({ unread: true, mentionCount: 1 });
    expect(sounds.playSound).toHaveBeenCalledExactlyOnceWith('mention');
  });

  it('plays no cue when mention sounds are off', async () => {
    localStorage.setItem('vostral-mention-sound', 'off');
    view.render(<Reader serverUrl={A} channelId="c1" />);
    await act(() => flush(20));
    const socket = FakeSocket.latest();
    act(() => {
      socket.accept();
      socket.deliver(newMessage({ id: 8, channelId: 'c5', senderId: 'x', mentionedPublicKeys: [ME] }));
    });
    expect(useAppStore.getState().readState[A]?.c5).toEqual({ unread: true, mentionCount: 1 });
    expect(sounds.playSound).not.toHaveBeenCalled();
  });

  it('does nothing without an active server', async () => {
    view.render(<Reader serverUrl={null} channelId={null} />);
    await act(() => flush(20));
    expect(server.calls).toEqual([]);
    expect(FakeSocket.created).toHaveLength(0);
  });
});
