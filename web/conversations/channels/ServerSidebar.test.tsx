import { act, type ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import type { ServerEntry } from '../../foundation/model';
import { inKit } from '../../foundation/testing/railTestKit';
import { fakeServer, flush, resetStore } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import {
  click,
  identityContext,
  member,
  menuItem,
  menuItems,
  MY_KEY,
  seedServer,
  SERVER,
  textChannel,
} from '../testing/conversationsTestKit';
import type { ServerAdministration, ServerSettingsDialogProps } from './serverAdministration';
import { ServerSidebar } from './ServerSidebar';
import { isolatedTexts, OVERRIDE_NAME } from '../../foundation/testing/isolation';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));
const identity = vi.hoisted(() => ({ value: null as unknown }));
vi.mock('../../foundation/identity/IdentityGate', () => ({ useIdentity: () => identity.value }));

const ENTRY: ServerEntry = { id: 's1', name: 'Chat Place', url: SERVER };
const CHANNELS = [textChannel('general', 'g1', 0), textChannel('quiet', 'g1', 1)];

const ALL_ADMINISTRATION: ServerAdministration = {
  JoinRequestsSheet: ({ open, serverName }) => (open ? <div data-view="join-requests">{serverName}</div> : null),
  ServerSettingsDialog: ({ open, firstSection }: ServerSettingsDialogProps) =>
    open ? <div data-view="settings">{firstSection}</div> : null,
  EmojiManagerDialog: ({ serverUrl }) => <div data-view="emojis">{serverUrl}</div>,
  serverUpdate: { updating: false, install: vi.fn() },
};

describe('ServerSidebar', () => {
  const view = useTestRoot();

  beforeEach(() => {
    resetStore();
    localStorage.clear();
    identity.value = identityContext();
    const server = fakeServer({ 'POST /leave': {} });
    api.authedFetch.mockReset().mockImplementation(server.authedFetch);
    seedServer({ channels: CHANNELS, groups: [{ id: 'g1', name: 'Text', position: 0 }], members: [member(MY_KEY, 'me')] });
  });

  async function show(administration?: ServerAdministration, extra: { width?: number } = {}) {
    const node: ReactNode = inKit(
      <ServerSidebar
        activeServer={ENTRY}
        channels={CHANNELS}
        activeChannel={CHANNELS[0]!}
        voiceParticipants={{}}
        onChannelSelect={vi.fn()}
        onJoinVoice={vi.fn()}
        onCreateChannel={vi.fn()}
        administration={administration}
        {...extra}
      />,
    );
    await act(async () => view.root.render(node));
  }

  const header = () => view.container.querySelector<HTMLElement>('[data-server-header]')!;
  const openMenu = () => click(header());
  const column = () => view.container.querySelector<HTMLElement>('[data-server-sidebar]')!;

  it('is 240 px wide unless told otherwise, with the server name in its header', async () => {
    await show();
    expect(column().style.width).toBe('240px');
    expect(header().textContent).toContain('Chat Place');
    await show(undefined, { width: 250 });
    expect(column().style.width).toBe('250px');
  });

  it('draws the server, group and channel names direction-isolated', async () => {
    const channels = [textChannel('c1', 'g1', 0, OVERRIDE_NAME)];
    seedServer({ channels, groups: [{ id: 'g1', name: `group ${OVERRIDE_NAME}`, position: 0 }], members: [member(MY_KEY, 'me')] });
    await act(async () =>
      view.root.render(
        inKit(
          <ServerSidebar
            activeServer={{ ...ENTRY, name: `server ${OVERRIDE_NAME}` }}
            channels={channels}
            activeChannel={channels[0]!}
            voiceParticipants={{}}
            onChannelSelect={vi.fn()}
            onJoinVoice={vi.fn()}
            onCreateChannel={vi.fn()}
          />,
        ),
      ),
    );
    expect(isolatedTexts(view.container)).toEqual(
      expect.arrayContaining([`server ${OVERRIDE_NAME}`, `group ${OVERRIDE_NAME}`, OVERRIDE_NAME]),
    );
  });

  it.each([
    {
      name: 'a member without administration views',
      permissions: [],
      administration: undefined,
      entries: ['Copy Server Address', 'Hide Muted Channels', 'Leave Server'],
    },
    {
      name: 'a viewer with every permission, but no administration views built',
      permissions: ['view_join_requests', 'manage_roles', 'manage_server', 'manage_emojis', 'update_server'],
      administration: undefined,
      entries: ['Copy Server Address', 'Hide Muted Channels', 'Leave Server'],
    },
    {
      name: 'a viewer with every permission and every view',
      permissions: ['view_join_requests', 'manage_roles', 'manage_server', 'manage_emojis', 'update_server'],
      administration: ALL_ADMINISTRATION,
      entries: [
        'View Join Requests',
        'Manage Roles',
        'Server Settings',
        'Edit Emojis',
        'Update Server',
        'Copy Server Address',
        'Hide Muted Channels',
        'Leave Server',
      ],
    },
    {
      name: 'a moderator: settings through any settings permission, nothing else',
      permissions: ['ban_members'],
      administration: ALL_ADMINISTRATION,
      entries: ['Server Settings', 'Copy Server Address', 'Hide Muted Channels', 'Leave Server'],
    },
  ])('offers $name what it may use', async ({ permissions, administration, entries }) => {
    useAppStore.getState().setMyPermissions(SERVER, permissions);
    await show(administration);
    openMenu();
    expect(menuItems()).toEqual(entries);
  });

  it('offers the owner no "Leave Server"', async () => {
    seedServer({ members: [member(MY_KEY, 'me', { role: 'owner' })] });
    await show();
    openMenu();
    expect(menuItems()).not.toContain('Leave Server');
  });

  it('opens the administration views, the settings at "roles" or "integrations"', async () => {
    useAppStore.getState().setMyPermissions(SERVER, ['view_join_requests', 'manage_roles', 'manage_emojis']);
    await show(ALL_ADMINISTRATION);
    const shown = () => [...view.container.querySelectorAll('[data-view]')].map((el) => `${el.getAttribute('data-view')}:${el.textContent}`);
    openMenu();
    click(menuItem('Manage Roles'));
    expect(shown()).toEqual(['settings:roles']);
    openMenu();
    click(menuItem('Server Settings'));
    expect(shown()).toEqual(['settings:integrations']);
    openMenu();
    click(menuItem('View Join Requests'));
    expect(shown()).toEqual(['join-requests:Chat Place']);
    openMenu();
    click(menuItem('Edit Emojis'));
    expect(shown()).toEqual([`emojis:${SERVER}`]);
  });

  it('hides and shows the muted channels of the list below it', async () => {
    localStorage.setItem(`muted_channels_${SERVER}`, '["quiet"]');
    await show();
    const listed = () => [...view.container.querySelectorAll('[data-channel-id]')].map((el) => el.getAttribute('data-channel-id'));
    expect(listed()).toEqual(['general', 'quiet']);
    openMenu();
    click(menuItem('Hide Muted Channels'));
    expect(listed()).toEqual(['general']);
    openMenu();
    click(menuItem('Show Muted Channels'));
    expect(listed()).toEqual(['general', 'quiet']);
  });

  it('copies the server address', async () => {
    const writeText = vi.fn(async () => undefined);
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    try {
      await show();
      openMenu();
      click(menuItem('Copy Server Address'));
      expect(writeText).toHaveBeenCalledWith(SERVER);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('leaves the server', async () => {
    await show();
    openMenu();
    await act(async () => {
      menuItem('Leave Server').click();
      await flush();
    });
    expect(api.authedFetch).toHaveBeenCalledWith(SERVER, '/leave', { method: 'POST' });
    expect((identity.value as ReturnType<typeof identityContext>).deleteServer).toHaveBeenCalledWith(SERVER);
  });

  it('keeps the user panel’s height plus 8 px free under the list while the panel shows', async () => {
    await show();
    const scroller = () => view.container.querySelector<HTMLElement>('[data-channel-list]')!.parentElement!;
    expect(scroller().style.marginBottom).toBe('0px');
    act(() => useAppStore.getState().setBottomPanelHeight(64));
    expect(scroller().style.marginBottom).toBe('72px');
  });
});
