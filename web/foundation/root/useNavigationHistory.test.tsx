import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../store/appStore';
import type { Channel, ServerEntry } from '../model';
import { useTestRoot } from '../testing/testRoot';
import { resetStore } from '../testing/rootTestKit';
import { useActiveChannel, type ActiveChannelState } from './useActiveChannel';
import { useNavigationHistory, type NavigationControls } from './useNavigationHistory';

const A = 'https://a.example';
const B = 'https://b.example';
const ch = (id: string, type: Channel['type'] = 'text'): Channel => ({ id, name: id, type, groupId: 'g', position: 0 });
const servers: ServerEntry[] = [
  { id: 'a', name: 'A', url: A },
  { id: 'b', name: 'B', url: B },
];
const NONE: Channel[] = [];

let nav: NavigationControls;
let active: ActiveChannelState;

function Harness({ loaded = false, saved = servers }: { loaded?: boolean; saved?: ServerEntry[] }) {
  const serverUrl = useAppStore((s) => s.activeServerUrl) || null;
  const channels = useAppStore((s) => (serverUrl ? s.cache[serverUrl]?.channels : undefined)) ?? NONE;
  const setActiveServerUrl = useAppStore((s) => s.setActiveServerUrl);
  active = useActiveChannel(serverUrl, channels);
  nav = useNavigationHistory({
    activeServerUrl: serverUrl,
    activeChannelId: active.activeChannelId,
    channelsLoaded: loaded,
    activeChannelCount: channels.length,
    servers: saved,
    selectServer: setActiveServerUrl,
    selectChannelOn: active.selectChannelOn,
  });
  return null;
}

function server(url: string | null) {
  act(() => useAppStore.getState().setActiveServerUrl(url));
}
function select(id: string) {
  const channel = useAppStore.getState().cache[useAppStore.getState().activeServerUrl!]!.channels.find((c) => c.id === id)!;
  act(() => active.handleChannelSelect(channel));
}

beforeEach(() => {
  resetStore();
  useAppStore.getState().setChannels(A, [ch('a1'), ch('a2'), ch('av', 'voice')]);
  useAppStore.getState().setChannels(B, [ch('b1'), ch('b2')]);
  useAppStore.getState().setActiveServerUrl(A);
});

afterEach(() => vi.useRealTimers());

describe('active channel and history together', () => {
  const view = useTestRoot();

  it('starts on the first channel with nothing to go back to', () => {
    view.render(<Harness />);
    expect(active.activeChannelId).toBe('a1');
    expect(nav.canGoBack).toBe(false);
    expect(nav.canGoForward).toBe(false);
  });

  it('selecting the same channel twice records one entry', () => {
    view.render(<Harness />);
    select('a2');
    select('a2');
    act(() => nav.goBack());
    expect(active.activeChannelId).toBe('a1');
    expect(nav.canGoBack).toBe(false);
  });

  it('steps back and forward within a server', () => {
    view.render(<Harness />);
    select('a2');
    act(() => nav.goBack());
    expect(active.activeChannelId).toBe('a1');
    expect(nav.canGoForward).toBe(true);
    act(() => nav.goForward());
    expect(active.activeChannelId).toBe('a2');
    expect(nav.canGoForward).toBe(false);
  });

  it('a new selection after a step back drops the forward entries', () => {
    view.render(<Harness />);
    select('a2');
    server(B);
    act(() => nav.goBack());
    expect(useAppStore.getState().activeServerUrl).toBe(A);
    expect(active.activeChannelId).toBe('a2');
    expect(nav.canGoForward).toBe(true);
    select('a1');
    expect(nav.canGoForward).toBe(false);
    act(() => nav.goBack());
    expect(active.activeChannelId).toBe('a2');
  });

  it('a step to another server restores the entry\'s channel, not the first one, and records nothing', () => {
    view.render(<Harness />);
    server(B);
    select('b2');
    server(A);
    act(() => nav.goBack());
    expect(useAppStore.getState().activeServerUrl).toBe(B);
    expect(active.activeChannelId).toBe('b2');
    expect(nav.canGoForward).toBe(true);
    act(() => nav.goBack());
    expect(active.activeChannelId).toBe('b1');
    act(() => nav.goBack());
    expect(useAppStore.getState().activeServerUrl).toBe(A);
    expect(active.activeChannelId).toBe('a1');
    expect(nav.canGoBack).toBe(false);
  });

  it('a step waits for channels that are not loaded yet, then shows the entry\'s channel', () => {
    vi.useFakeTimers();
    view.render(<Harness />);
    server(B);
    select('b2');
    server(A);
    // B's channels are gone from the store (say the page reloaded them from nothing).
    act(() => useAppStore.getState().setChannels(B, []));
    act(() => nav.goBack());
    expect(useAppStore.getState().activeServerUrl).toBe(B);
    expect(active.activeChannelId).toBeNull();

    act(() => useAppStore.getState().setChannels(B, [ch('b1'), ch('b2')]));
    expect(active.activeChannelId).toBe('b2');
    expect(nav.canGoForward).toBe(true);
    act(() => vi.advanceTimersByTime(5000));
    act(() => nav.goForward());
    expect(useAppStore.getState().activeServerUrl).toBe(A);
  });

  it('toggles between the direct-message view and the last server', () => {
    view.render(<Harness />);
    act(() => nav.toggleLastServer());
    expect(useAppStore.getState().activeServerUrl).toBeNull();
    act(() => nav.toggleLastServer());
    expect(useAppStore.getState().activeServerUrl).toBe(A);
  });

  it('does not bring back a server that was removed since', () => {
    view.render(<Harness />);
    server(null);
    view.render(<Harness saved={[servers[1]!]} />);
    act(() => nav.toggleLastServer());
    expect(useAppStore.getState().activeServerUrl).toBeNull();
  });

  it('joining voice selects the channel and connects; a vanished voice channel disconnects', () => {
    view.render(<Harness />);
    act(() => active.handleVoiceJoin(ch('av', 'voice')));
    expect(active.activeChannelId).toBe('av');
    expect(useAppStore.getState().voiceConnection).toEqual({ serverUrl: A, channelId: 'av' });
    expect(active.connectedVoiceChannelId).toBe('av');

    act(() => useAppStore.getState().setChannels(A, [ch('a1')]));
    expect(useAppStore.getState().voiceConnection).toBeNull();
    expect(active.activeChannelId).toBe('a1');
  });
});
