import { MantineProvider } from '@mantine/core';
import { act, useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { exposedForAutomation } from '../automationRegistry';
import { FakeSocket } from '../testing/fakeSocket';
import { prepareRoot, tearDownRoot, testIdentityContext } from '../testing/appRootTestKit';
import { useAppStore } from '../store/appStore';
import type { ServerEntry } from '../model';
import { useTestRoot } from '../testing/testRoot';
import { AppRoot, type RootAutomation } from './AppRoot';
import { useDialogStore } from '../store/dialogStore';
import {
  RootSlotsProvider,
  type ChatViewSlotProps,
  type DialogsSlotProps,
  type MemberListSlotProps,
  type ServerSidebarSlotProps,
  type VoiceChannelViewSlotProps,
  type TitleBarSlotProps,
} from './rootSlots';
import { fakeServer, flush } from '../testing/rootTestKit';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../session/apiClient', async (original) => ({
  ...(await original<typeof import('../session/apiClient')>()),
  authedFetch: api.authedFetch,
}));

const identityMock = vi.hoisted(() => ({ value: null as unknown }));
vi.mock('../identity/IdentityGate', () => ({ useIdentity: () => identityMock.value }));

const A = 'https://a.example';
const B = 'https://b.example';
const ALPHA: ServerEntry = { id: 'ida', name: 'Alpha', url: A };
const BETA: ServerEntry = { id: 'idb', name: 'Beta', url: B };

const channels = [
  { id: 'c1', name: 'general', type: 'text', groupId: 'g1', position: 0 },
  { id: 'c2', name: 'random', type: 'text', groupId: 'g1', position: 1 },
  { id: 'v1', name: 'Lounge', type: 'voice', groupId: 'g1', position: 2 },
];

let identity = testIdentityContext([ALPHA, BETA]);
let server = fakeServer({});

function region(name: string): HTMLElement | null {
  return document.querySelector<HTMLElement>(`[data-region="${name}"]`);
}

beforeEach(() => {
  identity = testIdentityContext([ALPHA, BETA]);
  identityMock.value = identity;
  server = fakeServer({
    'GET /channels': channels,
    'GET /channel-groups': [{ id: 'g1', name: 'Text', position: 0 }],
    'GET /me/permissions': { permissions: ['manage_server'], role: 'admin' },
    'GET /me/read-state': {},
    'GET /members': [{ publicKey: 'ME', username: 'me', role: 'admin' }],
  });
  prepareRoot({ [A]: 'tok', [B]: 'tok' }, server, api.authedFetch);
});

afterEach(tearDownRoot);

describe('AppRoot', () => {
  const view = useTestRoot();

  async function show() {
    view.render(
      <MantineProvider>
        <AppRoot />
      </MantineProvider>,
    );
    await act(() => flush(30));
    for (const socket of FakeSocket.created) if (socket.readyState === 0) act(() => socket.accept());
  }

  it('shows the direct-message layout without an active server', async () => {
    await show();
    expect(region('direct-messages-sidebar')).not.toBeNull();
    expect(region('dm-header')).not.toBeNull();
    expect(region('direct-message-view')).not.toBeNull();
    expect(region('server-sidebar')).toBeNull();
    expect(region('member-list')).toBeNull();
    expect(document.querySelector('nav[aria-label="Servers"]')).not.toBeNull();
  });

  it('lays out the active server with its first channel and the member pane', async () => {
    useAppStore.getState().setActiveServerUrl(A);
    await show();
    expect(region('server-sidebar')?.style.width).toBe('250px');
    expect(region('chat-view')?.dataset.channelId).toBe('c1');
    expect(document.querySelector('header')?.textContent).toContain('# general');
    expect(region('member-list')).not.toBeNull();
    expect(useAppStore.getState().members[A]?.[0]?.username).toBe('me');

    const toggle = document.querySelector<HTMLButtonElement>('button[aria-label="Member list"]')!;
    act(() => toggle.click());
    expect(region('member-list')).toBeNull();
  });

  it('applies live channel events of the active server', async () => {
    useAppStore.getState().setActiveServerUrl(A);
    await show();
    act(() =>
      FakeSocket.latestFor(A).deliver({ type: 'CHANNEL_CREATED', channel: { id: 'c9', name: 'new', type: 'text', groupId: 'g1', position: 9 } }),
    );
    expect(useAppStore.getState().cache[A]?.channels.map((c) => c.id)).toEqual(['c1', 'c2', 'v1', 'c9']);

    act(() => FakeSocket.latestFor(A).deliver({ type: 'CHANNEL_DELETED', channelId: 'c1' }));
    expect(region('chat-view')?.dataset.channelId).toBe('c2');
  });

  it('applies KICKED on the active server once and shows the direct-message view', async () => {
    useAppStore.getState().setActiveServerUrl(A);
    await show();
    act(() => FakeSocket.latestFor(A).deliver({ type: 'KICKED' }));
    expect(identity.updateServer).toHaveBeenCalledExactlyOnceWith('ida', { kicked: true, pending: false });
    expect(identity.deleteServer).not.toHaveBeenCalled();
    expect(useAppStore.getState().activeServerUrl).toBeNull();
    expect(region('direct-message-view')).not.toBeNull();
  });

  it('applies BANNED of a server that is not on screen', async () => {
    useAppStore.getState().setActiveServerUrl(A);
    await show();
    act(() => FakeSocket.latestFor(B).deliver({ type: 'BANNED' }));
    expect(identity.deleteServer).toHaveBeenCalledExactlyOnceWith(B);
    expect(useAppStore.getState().activeServerUrl).toBe(A);
  });

  it('offers the server menu and keeps the settings target', async () => {
    await show();
    const icon = document.querySelector<HTMLButtonElement>('button[aria-label="Alpha"]')!;
    act(() => {
      icon.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 10, clientY: 10 }));
    });
    const items = [...document.querySelectorAll('[role="menuitem"]')];
    expect(items.map((item) => item.textContent)).toEqual(['Mark as Read', 'Copy URL', 'Server Settings', 'Leave Server']);
    act(() => (items[2] as HTMLElement).click());
    expect(region('server-settings-dialog')?.dataset.serverUrl).toBe(A);
  });

  it('offers the automated tests channel and server selection and the history steps', async () => {
    await show();
    const root = exposedForAutomation('root') as RootAutomation;
    act(() => root.selectServer(A));
    await act(() => flush(30));
    expect(root.activeChannelId).toBe('c1');
    act(() => root.selectChannel('c2'));
    expect(root.activeChannelId).toBe('c2');
    expect(region('chat-view')?.dataset.channelId).toBe('c2');
    act(() => root.goBack());
    expect(root.activeChannelId).toBe('c1');
    act(() => root.goForward());
    expect(root.activeChannelId).toBe('c2');
  });

  it('shows the voice channel view for a voice channel', async () => {
    useAppStore.getState().setActiveServerUrl(A);
    await show();
    act(() => (exposedForAutomation('root') as RootAutomation).selectChannel('v1'));
    expect(region('voice-channel-view')?.dataset.channelId).toBe('v1');
    expect(region('chat-view')).toBeNull();
  });

  it('fills the chat area with the text channel pane it is given, one instance across text channels', async () => {
    const mounts: string[] = [];
    const shown: ChatViewSlotProps[] = [];
    function Pane(props: ChatViewSlotProps) {
      useEffect(() => {
        mounts.push(props.channelId);
      }, []);
      shown.push(props);
      return <div data-pane={props.channelId} />;
    }
    useAppStore.getState().setActiveServerUrl(A);
    view.render(
      <MantineProvider>
        <RootSlotsProvider value={{ chatView: Pane }}>
          <AppRoot />
        </RootSlotsProvider>
      </MantineProvider>,
    );
    await act(() => flush(30));
    expect(region('chat-view')?.querySelector('[data-pane]')?.getAttribute('data-pane')).toBe('c1');
    expect(shown.at(-1)).toMatchObject({ channelId: 'c1', serverUrl: A, showMemberPane: true });
    expect(shown.at(-1)?.members.map((m) => m.username)).toEqual(['me']);

    const root = exposedForAutomation('root') as RootAutomation;
    act(() => root.selectChannel('c2'));
    expect(region('chat-view')?.querySelector('[data-pane]')?.getAttribute('data-pane')).toBe('c2');
    expect(mounts).toEqual(['c1']);

    act(() => root.selectChannel('v1'));
    expect(document.querySelector('[data-pane]')).toBeNull();
  });

  it('draws the channel column, the member pane, the title bar and the dialogs it is given in their regions', async () => {
    const seen: {
      sidebar?: ServerSidebarSlotProps;
      members?: MemberListSlotProps;
      bar?: TitleBarSlotProps;
      dialogs?: DialogsSlotProps;
    } = {};
    const slots = {
      serverSidebar: (props: ServerSidebarSlotProps) => ((seen.sidebar = props), <div data-slot="sidebar" />),
      memberList: (props: MemberListSlotProps) => ((seen.members = props), <div data-slot="members" />),
      titleBar: (props: TitleBarSlotProps) => ((seen.bar = props), <div data-slot="bar" />),
      dialogs: (props: DialogsSlotProps) => ((seen.dialogs = props), <div data-slot="dialogs" />),
    };
    useAppStore.getState().setActiveServerUrl(A);
    view.render(
      <MantineProvider>
        <RootSlotsProvider value={slots}>
          <AppRoot />
        </RootSlotsProvider>
      </MantineProvider>,
    );
    await act(() => flush(30));
    expect(region('server-sidebar')?.querySelector('[data-slot="sidebar"]')).not.toBeNull();
    expect(region('member-list')?.querySelector('[data-slot="members"]')).not.toBeNull();
    expect(region('main-title-bar')?.querySelector('[data-slot="bar"]')).not.toBeNull();
    expect(region('app-dialogs')?.querySelector('[data-slot="dialogs"]')).not.toBeNull();

    expect(seen.sidebar).toMatchObject({ width: 250, activeServer: ALPHA, voiceParticipants: {} });
    expect(seen.sidebar?.activeChannel?.id).toBe('c1');
    expect(seen.sidebar?.channels.map((c) => c.id)).toEqual(['c1', 'c2', 'v1']);
    expect(seen.sidebar?.onJoinVoice).toBeUndefined();
    act(() => seen.sidebar!.onChannelSelect(channels[1] as never));
    expect((exposedForAutomation('root') as RootAutomation).activeChannelId).toBe('c2');
    act(() => seen.sidebar!.onCreateChannel('voice', 'g1'));
    expect(useDialogStore.getState()).toMatchObject({ showCreateChannel: true, createChannelType: 'voice', createChannelGroupId: 'g1' });

    expect(seen.members?.serverUrl).toBe(A);
    expect(seen.members?.members.map((m) => m.username)).toEqual(['me']);
    expect(seen.members?.identity.publicKey).toBe('ME');
    expect(seen.bar).toMatchObject({ canGoBack: true, canGoForward: false });
    act(() => seen.bar!.onGoBack());
    expect((exposedForAutomation('root') as RootAutomation).activeChannelId).toBe('c1');
    expect(seen.dialogs).toMatchObject({ activeServerUrl: A });
    expect(seen.dialogs?.changeProfile).toBe(identity.changeProfile);

    act(() => useAppStore.getState().setActiveServerUrl(null));
    expect(seen.dialogs?.activeServerUrl).toBeNull();
    expect(region('member-list')).toBeNull();
    useDialogStore.setState({ showCreateChannel: false });
  });

  it('with a bottom panel, joins voice channels: the channel is selected and becomes the voice connection', async () => {
    const seen: { sidebar?: ServerSidebarSlotProps; voice?: VoiceChannelViewSlotProps; panelIdentity?: string } = {};
    const slots = {
      serverSidebar: (props: ServerSidebarSlotProps) => ((seen.sidebar = props), <div data-slot="sidebar" />),
      bottomPanel: ({ identity: shown }: { identity: { publicKey: string } }) => (
        (seen.panelIdentity = shown.publicKey), <div data-slot="panel" />
      ),
      voiceChannelView: (props: VoiceChannelViewSlotProps) => ((seen.voice = props), <div data-slot="voice" />),
    };
    useAppStore.getState().setActiveServerUrl(A);
    view.render(
      <MantineProvider>
        <RootSlotsProvider value={slots}>
          <AppRoot />
        </RootSlotsProvider>
      </MantineProvider>,
    );
    await act(() => flush(30));
    expect(seen.panelIdentity).toBe('ME');
    act(() => seen.sidebar!.onJoinVoice!(channels[2] as never));
    expect(useAppStore.getState().voiceConnection).toEqual({ serverUrl: A, channelId: 'v1' });
    expect((exposedForAutomation('root') as RootAutomation).activeChannelId).toBe('v1');
    expect(region('voice-channel-view')?.querySelector('[data-slot="voice"]')).not.toBeNull();
    expect(seen.voice).toEqual({ channelId: 'v1', participants: [], serverUrl: A });
    act(() => useAppStore.getState().setVoiceConnection(null));
  });
});
