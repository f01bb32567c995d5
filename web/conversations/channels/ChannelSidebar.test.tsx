import { act, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import type { Channel } from '../../foundation/model';
import { acting, buttonLabelled, dialogPanel, inKit, inputWithPlaceholder, typeInto } from '../../foundation/testing/railTestKit';
import { fakeServer, json, resetStore, type Answer } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import {
  click,
  fakeVoiceRoom,
  identityContext,
  member,
  menuItem,
  menuItems,
  MY_KEY,
  rightClick,
  seedServer,
  SERVER,
  textChannel,
  voiceChannel,
} from '../testing/conversationsTestKit';
import { ChannelSidebar } from './ChannelSidebar';
import { VoiceRoomViewContext, type VoiceRoomView } from './voiceRoomView';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));
const identity = vi.hoisted(() => ({ value: null as unknown }));
vi.mock('../../foundation/identity/IdentityGate', () => ({ useIdentity: () => identity.value }));

const GROUPS = [
  { id: 'g-voice', name: 'Voice', position: 2 },
  { id: 'g-text', name: 'Text', position: 0 },
  { id: 'g-misc', name: 'Misc', position: 1 },
];
const GENERAL = textChannel('general', 'g-text', 0);
const RANDOM = textChannel('random', 'g-text', 1);
const NEWS = textChannel('news', 'g-misc', 0);
const LOUNGE = voiceChannel('lounge', 'g-voice', 0, 'Lounge');
const ORPHAN = textChannel('orphan', 'g-deleted', 0);
const CHANNELS = [RANDOM, LOUNGE, ORPHAN, NEWS, GENERAL];

const callbacks = {
  onSelect: vi.fn<(channel: Channel) => void>(),
  onJoinVoice: vi.fn<(channel: Channel) => void>(),
  onCreateChannel: vi.fn<(type: 'text' | 'voice', groupId: string) => void>(),
};

function serve(answers: Record<string, Answer>) {
  const server = fakeServer(answers);
  api.authedFetch.mockImplementation(server.authedFetch);
  return server;
}

describe('ChannelSidebar', () => {
  const view = useTestRoot();

  beforeEach(() => {
    resetStore();
    localStorage.clear();
    identity.value = identityContext();
    api.authedFetch.mockReset();
    for (const callback of Object.values(callbacks)) callback.mockReset();
    seedServer({ channels: CHANNELS, groups: GROUPS, members: [member(MY_KEY, 'me')] });
  });

  afterEach(() => vi.useRealTimers());

  async function show(
    { active = 'general', participants = {}, voice = null }: { active?: string | null; participants?: Record<string, string[]>; voice?: VoiceRoomView | null } = {},
  ) {
    await draw(
      inKit(
        <VoiceRoomViewContext.Provider value={voice}>
          <ChannelSidebar
            channels={CHANNELS}
            activeChannelId={active}
            voiceParticipants={participants}
            serverUrl={SERVER}
            {...callbacks}
          />
        </VoiceRoomViewContext.Provider>,
      ),
    );
  }

  // Async, so the stored muted lists read after mounting land inside act().
  const draw = (node: ReactNode) => act(async () => view.root.render(node));

  const row = (id: string) => view.container.querySelector<HTMLElement>(`[data-channel-id="${id}"]`)!;
  const listed = () => [...view.container.querySelectorAll('[data-channel-id]')].map((el) => el.getAttribute('data-channel-id'));
  const headers = () => [...view.container.querySelectorAll('[data-group-header]')].map((el) => el.getAttribute('data-group-header'));

  it('lists the groups by position with their channels; a channel whose group was deleted is not listed', async () => {
    await show();
    expect(headers()).toEqual(['Text', 'Misc', 'Voice']);
    expect(listed()).toEqual(['general', 'random', 'news', 'lounge']);
  });

  it('a group header collapses and expands its group for the server, persisted', async () => {
    await show();
    click(view.container.querySelector('[data-group-header="Text"] [role="button"]')!);
    expect(listed()).toEqual(['news', 'lounge']);
    expect(useAppStore.getState().collapsedGroupIds[SERVER]).toEqual(['g-text']);
    expect(JSON.parse(localStorage.getItem('collapsed-group-ids')!)).toEqual({ [SERVER]: ['g-text'] });
    click(view.container.querySelector('[data-group-header="Text"] [role="button"]')!);
    expect(listed()).toEqual(['general', 'random', 'news', 'lounge']);
  });

  it('shows the unread dot and mention badge; a muted channel keeps only its badge', async () => {
    localStorage.setItem(`muted_channels_${SERVER}`, '["news"]');
    useAppStore.getState().setReadState(SERVER, {
      random: { unread: true, mentionCount: 0 },
      news: { unread: true, mentionCount: 2 },
      general: { unread: true, mentionCount: 120 },
    });
    await show({ active: 'lounge' });
    const marks = (id: string) => [
      row(id).querySelector('[data-unread-dot]') !== null,
      row(id).querySelector('[data-mention-badge]')?.textContent ?? null,
    ];
    expect(marks('random')).toEqual([true, null]);
    expect(marks('news')).toEqual([false, '2']);
    expect(marks('general')).toEqual([true, '99+']);
  });

  it('with hide-muted on, muted channels disappear except the active one', async () => {
    localStorage.setItem(`muted_channels_${SERVER}`, '["general","news"]');
    localStorage.setItem(`hide_muted_channels_${SERVER}`, 'true');
    await show({ active: 'general' });
    expect(listed()).toEqual(['general', 'random', 'lounge']);
  });

  it.each([
    { name: 'no permissions', permissions: [], entries: ['Mute Channel'] },
    {
      name: 'every channel permission',
      permissions: ['rename_channel', 'delete_channel', 'manage_channel_groups'],
      entries: ['Rename Channel', 'Mute Channel', 'Move to “Misc”', 'Move to “Voice”', 'Delete Channel'],
    },
  ])('the channel menu with $name', async ({ permissions, entries }) => {
    useAppStore.getState().setMyPermissions(SERVER, permissions);
    await show();
    rightClick(row('general'));
    expect(menuItems()).toEqual(entries);
  });

  it('a server with one group offers no move entries', async () => {
    seedServer({ groups: [GROUPS[1]!], permissions: ['manage_channel_groups'] });
    await show();
    rightClick(row('general'));
    expect(menuItems()).toEqual(['Mute Channel']);
  });

  it('mutes from the menu; moving sends the new group and changes nothing locally', async () => {
    useAppStore.getState().setMyPermissions(SERVER, ['manage_channel_groups']);
    const server = serve({ 'PATCH /channels/general/move': {} });
    await show({ active: 'random' });
    rightClick(row('general'));
    click(menuItem('Mute Channel'));
    expect(JSON.parse(localStorage.getItem(`muted_channels_${SERVER}`)!)).toEqual(['general']);
    rightClick(row('general'));
    expect(menuItems()).toContain('Unmute Channel');
    await acting(() => menuItem('Move to “Voice”').click());
    expect(server.calls).toEqual([{ serverUrl: SERVER, path: '/channels/general/move', method: 'PATCH' }]);
    expect(JSON.parse(api.authedFetch.mock.calls[0]![2].body)).toEqual({ groupId: 'g-voice' });
    expect(listed()).toEqual(['general', 'random', 'news', 'lounge']);
  });

  it('"+" on a group offers both channel types and opens the create dialog for that group', async () => {
    await show();
    const add = view.container.querySelector<HTMLButtonElement>('[aria-label="Add channel to Misc"]')!;
    click(add);
    expect(menuItems()).toEqual(['Text Channel', 'Voice Channel']);
    click(menuItem('Voice Channel'));
    expect(callbacks.onCreateChannel).toHaveBeenCalledWith('voice', 'g-misc');
  });

  describe('rename', () => {
    beforeEach(() => useAppStore.getState().setMyPermissions(SERVER, ['rename_channel']));

    async function rename(to: string, answer: Answer) {
      const server = serve({ 'PATCH /channels/general': answer });
      await show();
      rightClick(row('general'));
      click(menuItem('Rename Channel'));
      const input = inputWithPlaceholder(dialogPanel()!, 'Channel name')!;
      expect(input.value).toBe('general');
      await acting(() => typeInto(input, to));
      await acting(() => buttonLabelled(dialogPanel()!, 'Rename')!.click());
      return server;
    }

    it.each([
      ['403', () => json({ error: 'Missing rename_channel' }, 403), "You don't have permission to rename channels."],
      ['400 with an error', () => json({ error: 'name is too long' }, 400), 'name is too long'],
      ['500 without one', () => json({}, 500), 'Could not rename the channel.'],
      ['no answer', () => Promise.reject(new TypeError('Failed to fetch')), 'Could not rename the channel.'],
    ])('shows the text for %s and stays open', async (_, answer, text) => {
      await rename('updates', answer);
      expect(dialogPanel()!.querySelector('[role="alert"]')!.textContent).toBe(text);
      expect(buttonLabelled(dialogPanel()!, 'Rename')!.disabled).toBe(false);
    });

    it('notes a look-alike name in another case, still renames with the trimmed name and closes', async () => {
      serve({ 'PATCH /channels/general': {} });
      await show();
      rightClick(row('general'));
      click(menuItem('Rename Channel'));
      const input = inputWithPlaceholder(dialogPanel()!, 'Channel name')!;
      await acting(() => typeInto(input, '  Random '));
      expect(dialogPanel()!.textContent).toContain(
        'Another channel is already called “Random”. That’s allowed — they’ll just look alike in the sidebar.',
      );
      await acting(() => buttonLabelled(dialogPanel()!, 'Rename')!.click());
      expect(JSON.parse(api.authedFetch.mock.calls[0]![2].body)).toEqual({ name: 'Random' });
      expect(dialogPanel()).toBeNull();
    });

    it('the own name in another case is no look-alike; a blank name cannot be sent', async () => {
      await show();
      rightClick(row('general'));
      click(menuItem('Rename Channel'));
      const input = inputWithPlaceholder(dialogPanel()!, 'Channel name')!;
      await acting(() => typeInto(input, 'GENERAL'));
      expect(dialogPanel()!.textContent).not.toContain('Another channel');
      await acting(() => typeInto(input, '   '));
      expect(buttonLabelled(dialogPanel()!, 'Rename')!.disabled).toBe(true);
    });

    it('is gone when the column turns to another server, and sends nothing there', async () => {
      await show();
      rightClick(row('general'));
      click(menuItem('Rename Channel'));
      const other = 'https://other.example';
      await draw(inKit(<ChannelSidebar channels={CHANNELS} activeChannelId={null} voiceParticipants={{}} serverUrl={other} {...callbacks} />));
      expect(dialogPanel()).toBeNull();
      expect(api.authedFetch).not.toHaveBeenCalled();
    });

    it('reads "Saving…" and cannot be sent twice while the request runs', async () => {
      let answer!: (response: Response) => void;
      await rename('updates', () => new Promise<Response>((resolve) => (answer = resolve)));
      const button = [...dialogPanel()!.querySelectorAll('button')].find((b) => b.textContent === 'Saving…')!;
      expect(button.disabled).toBe(true);
      await acting(() => answer(json({})));
      expect(dialogPanel()).toBeNull();
    });
  });

  describe('delete', () => {
    beforeEach(() => useAppStore.getState().setMyPermissions(SERVER, ['delete_channel']));

    it.each([
      ['403', () => json({}, 403), "You don't have permission to delete channels."],
      ['404 with an error', () => json({ error: 'Channel not found' }, 404), 'Channel not found'],
      ['no answer', () => Promise.reject(new TypeError('Failed to fetch')), 'Could not delete the channel.'],
    ])('shows the text for %s and stays open', async (_, answer, text) => {
      serve({ 'DELETE /channels/news': answer });
      await show();
      rightClick(row('news'));
      click(menuItem('Delete Channel'));
      expect(dialogPanel()!.textContent).toContain('Delete #news?');
      expect(dialogPanel()!.textContent).toContain(
        'The channel disappears for everyone, but nothing is destroyed — its messages are kept and an admin can restore it from Server Settings → Channels.',
      );
      await acting(() => buttonLabelled(dialogPanel()!, 'Delete Channel')!.click());
      expect(dialogPanel()!.querySelector('[role="alert"]')!.textContent).toBe(text);
    });

    it('closes once the server took it, leaving the list to the server’s event', async () => {
      serve({ 'DELETE /channels/news': {} });
      await show();
      rightClick(row('news'));
      click(menuItem('Delete Channel'));
      await acting(() => buttonLabelled(dialogPanel()!, 'Delete Channel')!.click());
      expect(dialogPanel()).toBeNull();
      expect(listed()).toContain('news');
    });
  });

  describe('a voice channel row', () => {
    beforeEach(() => vi.useFakeTimers());

    it.each([
      { gap: 300, actions: ['select', 'join'] },
      { gap: 400, actions: ['select', 'select'] },
    ])('two presses $gap ms apart: $actions', async ({ gap, actions }) => {
      await show({ active: 'general' });
      const done: string[] = [];
      callbacks.onSelect.mockImplementation(() => done.push('select'));
      callbacks.onJoinVoice.mockImplementation(() => done.push('join'));
      click(row('lounge'));
      act(() => vi.advanceTimersByTime(gap));
      click(row('lounge'));
      expect(done).toEqual(actions);
      expect(callbacks.onSelect.mock.calls.every(([channel]) => channel.id === 'lounge')).toBe(true);
    });

    it('a third quick press starts over', async () => {
      await show();
      for (let i = 0; i < 3; i++) {
        click(row('lounge'));
        act(() => vi.advanceTimersByTime(100));
      }
      expect([callbacks.onSelect.mock.calls.length, callbacks.onJoinVoice.mock.calls.length]).toEqual([2, 1]);
    });
  });

  describe('voice participants', () => {
    const participants = { lounge: ['bob', 'Alice', 'carol'] };
    const names = () => [...view.container.querySelectorAll('[data-participant]')].map((el) => el.getAttribute('data-participant'));

    it('list the live ones first when the user is in that room, then by name', async () => {
      useAppStore.getState().setVoiceConnection({ serverUrl: SERVER, channelId: 'lounge' });
      const room = fakeVoiceRoom({ remoteShareIdentities: new Set(['carol']), activeSpeakerIds: new Set(['Alice']) });
      await show({ participants, voice: room.view });
      expect(names()).toEqual(['carol', 'Alice', 'bob']);
      const carol = view.container.querySelector('[data-participant="carol"]')!;
      expect(carol.querySelector('[data-live]')!.textContent).toBe('LIVE');
      expect(view.container.querySelector('[data-participant="Alice"]')!.getAttribute('data-speaking')).toBe('true');
      click(carol);
      expect(callbacks.onSelect).toHaveBeenCalledWith(LOUNGE);
      expect(room.view.setFocusedShare).toHaveBeenCalledWith('carol');
    });

    it('show no one live from outside the room, and nothing of the room without one', async () => {
      const room = fakeVoiceRoom({ remoteShareIdentities: new Set(['carol']) });
      await show({ participants, voice: room.view });
      expect(names()).toEqual(['Alice', 'bob', 'carol']);
      expect(view.container.querySelector('[data-live]')).toBeNull();
      await draw(inKit(<ChannelSidebar channels={CHANNELS} activeChannelId={null} voiceParticipants={participants} serverUrl={SERVER} {...callbacks} />));
      rightClick(view.container.querySelector('[data-participant="bob"]')!);
      expect(document.body.querySelector('[role="menu"]')).toBeNull();
    });

    it('show each local volume that is not the default, following changes, never on the own row', async () => {
      seedServer({ members: [member(MY_KEY, 'me'), member('K-bob', 'bob')] });
      const room = fakeVoiceRoom();
      await show({ participants: { lounge: ['bob', 'me', 'carol'] }, voice: room.view });
      const volume = (name: string) => view.container.querySelector(`[data-participant="${name}"] [data-volume]`)?.textContent ?? null;
      expect(volume('bob')).toBeNull();
      room.setVolume('bob', 0);
      room.setVolume('carol', 1.5);
      room.setVolume('me', 0);
      expect([volume('bob'), volume('carol'), volume('me')]).toEqual(['muted', '150%', null]);
    });

    it('cross out the microphone and hearing, red when the server imposed it', async () => {
      seedServer({ members: [member(MY_KEY, 'me'), member('K-dan', 'dan', { serverDeafened: true })] });
      useAppStore.getState().setVoiceMuteState(SERVER, 'lounge', ['bob'], ['carol']);
      await show({ participants: { lounge: ['bob', 'carol', 'dan'] } });
      const marks = (name: string) =>
        [...view.container.querySelectorAll(`[data-participant="${name}"] [data-silenced]`)].map(
          (el) => `${el.getAttribute('data-silenced')}:${el.getAttribute('data-by')}`,
        );
      expect([marks('bob'), marks('carol'), marks('dan')]).toEqual([
        ['microphone:self'],
        ['hearing:self'],
        ['microphone:server', 'hearing:server'],
      ]);
    });

    it.each([
      { name: 'a unique name reaches that member by key', members: [member('K-bob', 'bob')], target: 'K-bob', isSelf: false },
      {
        name: 'a name two members go by reaches no one',
        members: [member('K-bob', 'bob'), member('K-rob', 'robert', { nickname: 'bob' })],
        target: null,
        isSelf: false,
      },
      { name: 'a name no member goes by reaches no one', members: [], target: null, isSelf: false },
    ])('open the participant menu: $name', async ({ members, target, isSelf }) => {
      seedServer({ members: [member(MY_KEY, 'me'), ...members] });
      const room = fakeVoiceRoom();
      await show({ participants: { lounge: ['bob'] }, voice: room.view });
      rightClick(view.container.querySelector('[data-participant="bob"]')!, 40, 50);
      expect(room.menus).toHaveLength(1);
      expect(room.menus[0]).toMatchObject({ identity: 'bob', serverUrl: SERVER, position: { x: 40, y: 50 }, isSelf });
      expect(room.menus[0]!.member?.publicKey ?? null).toBe(target);
      expect(document.body.querySelector('[data-menu-for="bob"]')).not.toBeNull();
      act(() => room.menus[0]!.onClose());
      expect(document.body.querySelector('[data-menu-for="bob"]')).toBeNull();
    });

    it('mark the own row by the member key, also under a nickname', async () => {
      seedServer({ members: [member(MY_KEY, 'me', { nickname: 'Captain' })] });
      const room = fakeVoiceRoom();
      await show({ participants: { lounge: ['Captain'] }, voice: room.view });
      rightClick(view.container.querySelector('[data-participant="Captain"]')!);
      expect(room.menus[0]).toMatchObject({ isSelf: true, member: { publicKey: MY_KEY } });
    });
  });
});
