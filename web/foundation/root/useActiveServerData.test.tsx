import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../store/appStore';
import { useTestRoot } from '../testing/testRoot';
import { fakeServer, flush, json, resetStore, type Answer, type ServerCall } from '../testing/rootTestKit';
import { reconnectReloadDue, useActiveServerData, useJoinedServerPermissions } from './useActiveServerData';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../session/apiClient', () => ({ authedFetch: api.authedFetch }));

const reconnect = vi.hoisted(() => ({ listeners: new Map<string, Set<() => void>>() }));
vi.mock('../session/socketRegistry', () => ({
  addReconnectListener: (serverUrl: string, callback: () => void) => {
    const set = reconnect.listeners.get(serverUrl) ?? new Set();
    reconnect.listeners.set(serverUrl, set);
    set.add(callback);
    return () => set.delete(callback);
  },
}));

const A = 'https://a.example';
const B = 'https://b.example';
const PK = 'my-key';
const channel = { id: 'c1', name: 'general', type: 'text', groupId: 'g1', position: 0 };
const group = { id: 'g1', name: 'Text', position: 0 };

function standardAnswers(overrides: Record<string, Answer> = {}): Record<string, Answer> {
  return {
    'GET /channels': [channel],
    'GET /channel-groups': [group],
    'GET /(plain)': { gifEnabled: true },
    'GET /server-settings': { showDeletedMessages: true },
    'GET /presence': { k1: 'online' },
    'GET /voice-state': { v1: { participants: ['ann'], mutedIdentities: ['ann'] } },
    'POST /voice-state/leave-all': {},
    'GET /me/permissions': { permissions: ['manage_server'], role: 'admin' },
    'GET /emojis': { version: '3', emojis: [{ name: 'cat', url: '/e/cat.png' }] },
    ...overrides,
  };
}

let server = fakeServer(standardAnswers());
function install(answers: Record<string, Answer>) {
  server = fakeServer(answers);
  api.authedFetch.mockImplementation(server.authedFetch);
  vi.stubGlobal('fetch', server.plainFetch);
}

function reconnectNow(serverUrl: string) {
  for (const callback of reconnect.listeners.get(serverUrl) ?? []) callback();
}

let loaded: boolean | null = null;
function Loader({ serverUrl }: { serverUrl: string | null }) {
  loaded = useActiveServerData(serverUrl, PK).channelsLoaded;
  return null;
}

beforeEach(() => {
  resetStore();
  localStorage.clear();
  reconnect.listeners.clear();
  install(standardAnswers());
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('reconnectReloadDue', () => {
  it.each([
    { previous: null, now: 0, expected: true },
    { previous: 1000, now: 2999, expected: false },
    { previous: 1000, now: 3000, expected: true },
  ])('previous $previous, now $now', ({ previous, now, expected }) => {
    expect(reconnectReloadDue(previous, now)).toBe(expected);
  });
});

describe('useActiveServerData', () => {
  const view = useTestRoot();

  it('loads everything of the server into the store and the channel cache', async () => {
    view.render(<Loader serverUrl={A} />);
    await act(() => flush(30));

    const state = useAppStore.getState();
    expect(state.cache[A]?.channels).toEqual([channel]);
    expect(state.cache[A]?.channelGroups).toEqual([group]);
    expect(state.cache[A]?.gifEnabled).toBe(true);
    expect(state.cache[A]?.showDeletedMessages).toBe(true);
    expect(state.cache[A]?.voiceParticipants).toEqual({ v1: ['ann'] });
    expect(state.cache[A]?.voiceMuteState).toEqual({ v1: { muted: ['ann'], deafened: [] } });
    expect(state.presences).toEqual({ k1: 'online' });
    expect(state.myPermissions[A]).toEqual(['manage_server']);
    expect(state.myRole[A]).toBe('admin');
    expect(state.customEmojis[A]).toEqual({ version: '3', list: [{ name: 'cat', url: '/e/cat.png' }] });
    expect(server.count('POST', '/voice-state/leave-all')).toBe(1);
    expect(server.calls.find((c) => c.path.startsWith('/emojis'))?.path).toBe('/emojis?v=');
    expect(JSON.parse(localStorage.getItem(`channels-cache:${PK}:${A}`)!)).toEqual({ channels: [channel], channelGroups: [group] });
    expect(loaded).toBe(true);
  });

  it('does not leave voice rooms of the server the user is connected to', async () => {
    useAppStore.setState({ voiceConnection: { serverUrl: A, channelId: 'v1' } });
    view.render(<Loader serverUrl={A} />);
    await act(() => flush(30));
    expect(server.count('POST', '/voice-state/leave-all')).toBe(0);
  });

  it('shows the cached channels while the server does not answer, and keeps them on failure', async () => {
    localStorage.setItem(`channels-cache:${PK}:${A}`, JSON.stringify({ channels: [channel], channelGroups: [] }));
    install({});
    view.render(<Loader serverUrl={A} />);
    await act(() => flush(30));
    expect(useAppStore.getState().cache[A]?.channels).toEqual([channel]);
    expect(useAppStore.getState().cache[A]?.channelGroups).toEqual([]);
    expect(loaded).toBe(false);
  });

  it('ignores an unreadable cache text', async () => {
    localStorage.setItem(`channels-cache:${PK}:${A}`, '{nope');
    install({});
    view.render(<Loader serverUrl={A} />);
    await act(() => flush(30));
    expect(useAppStore.getState().cache[A]?.channels ?? []).toEqual([]);
  });

  it('keeps the stored channel list when the answer is equal', async () => {
    useAppStore.getState().setChannels(A, [{ ...channel } as never]);
    const before = useAppStore.getState().cache[A]!.channels;
    view.render(<Loader serverUrl={A} />);
    await act(() => flush(30));
    expect(useAppStore.getState().cache[A]!.channels).toBe(before);
  });

  it('reloads once for two reconnects within 2 s, and again after that', async () => {
    vi.useFakeTimers();
    view.render(<Loader serverUrl={A} />);
    await act(() => flush(30));
    expect(server.count('GET', '/channels')).toBe(1);

    await act(async () => {
      reconnectNow(A);
      await flush(30);
    });
    expect(server.count('GET', '/channels')).toBe(2);

    await act(async () => {
      vi.advanceTimersByTime(1500);
      reconnectNow(A);
      await flush(30);
    });
    expect(server.count('GET', '/channels')).toBe(2);

    await act(async () => {
      vi.advanceTimersByTime(500);
      reconnectNow(A);
      await flush(30);
    });
    expect(server.count('GET', '/channels')).toBe(3);
    expect(server.count('GET', '/me/permissions')).toBe(3);
  });

  it('moves the reconnect listener with the server and drops it at the end', async () => {
    view.render(<Loader serverUrl={A} />);
    expect(reconnect.listeners.get(A)?.size).toBe(1);
    view.render(<Loader serverUrl={B} />);
    expect(reconnect.listeners.get(A)?.size).toBe(0);
    expect(reconnect.listeners.get(B)?.size).toBe(1);
    view.render(<Loader serverUrl={null} />);
    expect(reconnect.listeners.get(B)?.size).toBe(0);
    await act(() => flush(30));
  });

  it('lands a late answer under the server it was asked of', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => {
      release = resolve;
    });
    install(
      standardAnswers({
        'GET /channels': async (call: ServerCall) => {
          if (call.serverUrl === A) await gate;
          return json([{ ...channel, id: call.serverUrl === A ? 'from-a' : 'from-b' }]);
        },
      }),
    );
    view.render(<Loader serverUrl={A} />);
    view.render(<Loader serverUrl={B} />);
    await act(async () => {
      release();
      await flush(30);
    });
    expect(useAppStore.getState().cache[A]?.channels.map((c) => c.id)).toEqual(['from-a']);
    expect(useAppStore.getState().cache[B]?.channels.map((c) => c.id)).toEqual(['from-b']);
  });
});

function Permissions({ servers }: { servers: { id: string; name: string; url: string; pending?: boolean; kicked?: boolean }[] }) {
  useJoinedServerPermissions(servers);
  return null;
}

describe('useJoinedServerPermissions', () => {
  const view = useTestRoot();

  it('asks every joined server without stored permissions, once', async () => {
    useAppStore.getState().setMyPermissions(B, []);
    const servers = [
      { id: '1', name: 'A', url: A },
      { id: '2', name: 'B', url: B },
      { id: '3', name: 'P', url: 'https://p.example', pending: true },
      { id: '4', name: 'K', url: 'https://k.example', kicked: true },
    ];
    view.render(<Permissions servers={servers} />);
    await act(() => flush(30));
    expect(server.calls.filter((c) => c.path === '/me/permissions').map((c) => c.serverUrl)).toEqual([A]);
    expect(useAppStore.getState().myRole[A]).toBe('admin');

    view.render(<Permissions servers={[...servers]} />);
    await act(() => flush(30));
    expect(server.count('GET', '/me/permissions')).toBe(1);
  });
});
