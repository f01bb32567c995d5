// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { Channel, ChannelGroup, ServerEntry } from '../model';
import { STORE_LIMITS } from '../store/limits';
import { liveEventActions, membershipActions, reduceChannelLists, type ChannelLists, type LiveEventSlice } from './liveEvents';

const ch = (id: string, extra: Partial<Channel> = {}): Channel => ({ id, name: id, type: 'text', groupId: 'g1', position: 0, ...extra });
const gr = (id: string, extra: Partial<ChannelGroup> = {}): ChannelGroup => ({ id, name: id, position: 0, ...extra });

const slice: LiveEventSlice = {
  myPublicKey: 'me',
  channels: [ch('c1'), ch('c2', { position: 1 })],
  channelGroups: [gr('g1'), gr('g2', { position: 1 })],
};

describe('reduceChannelLists', () => {
  it.each([
    { name: 'CHANNEL_CREATED appends', event: { type: 'CHANNEL_CREATED', channel: ch('c3') }, channels: ['c1', 'c2', 'c3'], groups: ['g1', 'g2'] },
    { name: 'CHANNEL_RESTORED appends', event: { type: 'CHANNEL_RESTORED', channel: ch('c3') }, channels: ['c1', 'c2', 'c3'], groups: ['g1', 'g2'] },
    { name: 'CHANNEL_DELETED removes', event: { type: 'CHANNEL_DELETED', channelId: 'c1' }, channels: ['c2'], groups: ['g1', 'g2'] },
    { name: 'CHANNEL_PURGED removes', event: { type: 'CHANNEL_PURGED', channelId: 'c2' }, channels: ['c1'], groups: ['g1', 'g2'] },
    { name: 'CHANNEL_GROUP_CREATED appends', event: { type: 'CHANNEL_GROUP_CREATED', group: gr('g3') }, channels: ['c1', 'c2'], groups: ['g1', 'g2', 'g3'] },
    { name: 'CHANNEL_GROUP_RESTORED appends', event: { type: 'CHANNEL_GROUP_RESTORED', group: gr('g3') }, channels: ['c1', 'c2'], groups: ['g1', 'g2', 'g3'] },
    { name: 'CHANNEL_GROUP_DELETED removes', event: { type: 'CHANNEL_GROUP_DELETED', groupId: 'g1' }, channels: ['c1', 'c2'], groups: ['g2'] },
    { name: 'CHANNEL_GROUP_PURGED removes', event: { type: 'CHANNEL_GROUP_PURGED', groupId: 'g2' }, channels: ['c1', 'c2'], groups: ['g1'] },
  ])('$name', ({ event, channels, groups }) => {
    const next = reduceChannelLists(slice, event);
    expect(next.channels.map((c) => c.id)).toEqual(channels);
    expect(next.channelGroups.map((g) => g.id)).toEqual(groups);
  });

  it.each([
    { name: 'CHANNEL_CREATED for a known id adds no duplicate', event: { type: 'CHANNEL_CREATED', channel: ch('c1', { name: 'new' }) } },
    { name: 'CHANNEL_UPDATED for an unknown id', event: { type: 'CHANNEL_UPDATED', channel: { id: 'nope', name: 'x' } } },
    { name: 'CHANNEL_DELETED for an unknown id', event: { type: 'CHANNEL_DELETED', channelId: 'nope' } },
    { name: 'CHANNEL_GROUP_CREATED for a known id', event: { type: 'CHANNEL_GROUP_CREATED', group: gr('g1') } },
    { name: 'CHANNEL_GROUP_UPDATED for an unknown id', event: { type: 'CHANNEL_GROUP_UPDATED', group: { id: 'nope', name: 'x' } } },
    { name: 'CHANNEL_GROUP_DELETED for an unknown id', event: { type: 'CHANNEL_GROUP_DELETED', groupId: 'nope' } },
    { name: 'CHANNEL_ARRANGEMENT_UPDATED with empty lists', event: { type: 'CHANNEL_ARRANGEMENT_UPDATED', groups: [], channels: [] } },
    { name: 'CHANNEL_CREATED without a channel', event: { type: 'CHANNEL_CREATED' } },
  ])('unchanged: $name', ({ event }) => {
    const next = reduceChannelLists(slice, event);
    expect(next.channels).toBe(slice.channels);
    expect(next.channelGroups).toBe(slice.channelGroups);
    expect(liveEventActions(event, slice)).toEqual([]);
  });

  it.each([
    { name: 'CHANNEL_CREATED', event: (i: number) => ({ type: 'CHANNEL_CREATED', channel: ch(`n${i}`) }), list: 'channels', cap: STORE_LIMITS.channelsPerServer },
    { name: 'CHANNEL_GROUP_CREATED', event: (i: number) => ({ type: 'CHANNEL_GROUP_CREATED', group: gr(`n${i}`) }), list: 'channelGroups', cap: STORE_LIMITS.channelGroupsPerServer },
  ] as const)('$name floods stop at the bound', ({ event, list, cap }) => {
    let lists: ChannelLists = slice;
    for (let i = 0; i < cap + 50; i++) lists = reduceChannelLists(lists, event(i));
    expect(lists[list]).toHaveLength(cap);
  });

  it('CHANNEL_UPDATED merges the sent fields', () => {
    const next = reduceChannelLists(slice, { type: 'CHANNEL_UPDATED', channel: { id: 'c2', name: 'renamed' } });
    expect(next.channels[1]).toEqual(ch('c2', { position: 1, name: 'renamed' }));
    expect(next.channels[0]).toBe(slice.channels[0]);
  });

  it('CHANNEL_GROUP_UPDATED merges the sent fields', () => {
    const next = reduceChannelLists(slice, { type: 'CHANNEL_GROUP_UPDATED', group: { id: 'g1', name: 'Renamed' } });
    expect(next.channelGroups[0]).toEqual(gr('g1', { name: 'Renamed' }));
  });

  it('CHANNEL_ARRANGEMENT_UPDATED merges groups then channels, skipping unknown ids', () => {
    const next = reduceChannelLists(slice, {
      type: 'CHANNEL_ARRANGEMENT_UPDATED',
      groups: [{ id: 'g2', position: 0 }, { id: 'unknown', position: 5 }],
      channels: [{ id: 'c1', groupId: 'g2', position: 3 }, { id: 'ghost', position: 1 }],
    });
    expect(next.channelGroups).toEqual([gr('g1'), gr('g2', { position: 0 })]);
    expect(next.channels).toEqual([ch('c1', { groupId: 'g2', position: 3 }), ch('c2', { position: 1 })]);
  });
});

describe('liveEventActions', () => {
  it('a channel event gives the changed list only', () => {
    expect(liveEventActions({ type: 'CHANNEL_DELETED', channelId: 'c1' }, slice)).toEqual([
      { kind: 'setChannels', channels: [ch('c2', { position: 1 })] },
    ]);
  });

  it.each([
    {
      name: 'VOICE_STATE with absent lists',
      event: { type: 'VOICE_STATE', channelId: 'c2', participants: ['ann'] },
      expected: [
        { kind: 'setVoiceParticipants', channelId: 'c2', participants: ['ann'] },
        { kind: 'setVoiceMuteState', channelId: 'c2', muted: [], deafened: [] },
      ],
    },
    {
      name: 'VOICE_STATE with lists',
      event: { type: 'VOICE_STATE', channelId: 'c2', participants: [], mutedIdentities: ['a'], deafenedIdentities: ['b'] },
      expected: [
        { kind: 'setVoiceParticipants', channelId: 'c2', participants: [] },
        { kind: 'setVoiceMuteState', channelId: 'c2', muted: ['a'], deafened: ['b'] },
      ],
    },
    {
      name: 'VOICE_STATE for a channel the server never listed',
      event: { type: 'VOICE_STATE', channelId: 'made-up', participants: ['ann'] },
      expected: [],
    },
    {
      name: 'PROFILE_UPDATED with a nickname',
      event: { type: 'PROFILE_UPDATED', publicKey: 'k', nickname: 'Nick' },
      expected: [
        { kind: 'forgetProfile', publicKey: 'k' },
        { kind: 'bumpProfileVersion', publicKey: 'k' },
        { kind: 'setMemberNickname', publicKey: 'k', nickname: 'Nick' },
      ],
    },
    {
      name: 'PROFILE_UPDATED without a nickname',
      event: { type: 'PROFILE_UPDATED', publicKey: 'k', nickname: null },
      expected: [
        { kind: 'forgetProfile', publicKey: 'k' },
        { kind: 'bumpProfileVersion', publicKey: 'k' },
      ],
    },
    { name: 'PROFILE_UPDATED without a key', event: { type: 'PROFILE_UPDATED' }, expected: [] },
    {
      name: 'MEMBER_ROLES_UPDATED for another member',
      event: { type: 'MEMBER_ROLES_UPDATED', publicKey: 'k', customRoles: [{ id: 'r', name: 'R', color: '#ffffff', extra: 1 }] },
      expected: [{ kind: 'setMemberCustomRoles', publicKey: 'k', customRoles: [{ id: 'r', name: 'R', color: '#ffffff' }] }],
    },
    {
      name: 'MEMBER_ROLES_UPDATED for the user reloads permissions',
      event: { type: 'MEMBER_ROLES_UPDATED', publicKey: 'me' },
      expected: [{ kind: 'setMemberCustomRoles', publicKey: 'me', customRoles: [] }, { kind: 'reloadPermissions' }],
    },
    { name: 'MEMBER_ROLES_UPDATED without a key', event: { type: 'MEMBER_ROLES_UPDATED', customRoles: [] }, expected: [] },
    {
      name: 'ROLES_UPDATED with roles',
      event: {
        type: 'ROLES_UPDATED',
        roles: [
          { id: 'r1', name: 'Mods', color: '#123456', isBuiltIn: true, display: 'hoist' },
          { id: 'r2', name: 'Fans', display: 'weird' },
        ],
      },
      expected: [
        { kind: 'reloadPermissions' },
        {
          kind: 'setRoles',
          roles: [
            { id: 'r1', name: 'Mods', color: '#123456', isBuiltIn: true, display: 'hoist' },
            { id: 'r2', name: 'Fans', color: '#5865f2', isBuiltIn: false, display: 'none' },
          ],
        },
      ],
    },
    { name: 'ROLES_UPDATED without roles', event: { type: 'ROLES_UPDATED' }, expected: [{ kind: 'reloadPermissions' }] },
    {
      name: 'MEMBER_JOINED with defaults',
      event: { type: 'MEMBER_JOINED', member: { publicKey: 'k', pfp: 'data:img', joinedAt: '2024-01-01' } },
      expected: [
        {
          kind: 'appendMember',
          member: {
            publicKey: 'k',
            username: 'Unknown',
            nickname: null,
            status: 'online',
            avatarUrl: 'data:img',
            role: 'member',
            joinedAt: '2024-01-01',
            customRoles: [],
            voiceBanned: false,
            chatBanned: false,
            timedOut: false,
            serverMuted: false,
            serverDeafened: false,
            timeoutUntil: null,
          },
        },
      ],
    },
    { name: 'MEMBER_JOINED without a member', event: { type: 'MEMBER_JOINED' }, expected: [] },
    {
      name: 'PRESENCE_SNAPSHOT',
      event: { type: 'PRESENCE_SNAPSHOT', presences: { a: 'online' } },
      expected: [{ kind: 'setPresences', presences: { a: 'online' } }],
    },
    { name: 'PRESENCE_SNAPSHOT without presences', event: { type: 'PRESENCE_SNAPSHOT' }, expected: [] },
    {
      name: 'STATUS_CHANGED',
      event: { type: 'STATUS_CHANGED', publicKey: 'a', status: 'away' },
      expected: [{ kind: 'setPresence', publicKey: 'a', status: 'away' }],
    },
    { name: 'STATUS_CHANGED without a key', event: { type: 'STATUS_CHANGED', status: 'away' }, expected: [] },
    { name: 'EMOJIS_UPDATED', event: { type: 'EMOJIS_UPDATED' }, expected: [{ kind: 'reloadEmojis' }] },
    { name: 'KICKED is left to the membership listener', event: { type: 'KICKED' }, expected: [] },
    { name: 'BANNED is left to the membership listener', event: { type: 'BANNED' }, expected: [] },
    { name: 'NEW_MESSAGE is not this dispatch\'s', event: { type: 'NEW_MESSAGE', channelId: 'c1' }, expected: [] },
    { name: 'an unknown type', event: { type: 'SOMETHING_NEW' }, expected: [] },
  ])('$name', ({ event, expected }) => {
    expect(liveEventActions(event, slice)).toEqual(expected);
  });
});

describe('membershipActions', () => {
  const A = 'https://a.example';
  const B = 'https://b.example';
  const servers: ServerEntry[] = [
    { id: 'ida', name: 'A', url: A },
    { id: 'idb', name: 'B', url: B },
  ];

  it.each([
    { name: 'KICKED on a server not on screen', type: 'KICKED', url: B, active: A, expected: [{ kind: 'markKicked', id: 'idb' }] },
    {
      name: 'KICKED on the active server',
      type: 'KICKED',
      url: A,
      active: A,
      expected: [{ kind: 'clearActiveServer' }, { kind: 'markKicked', id: 'ida' }],
    },
    { name: 'KICKED on an unsaved server', type: 'KICKED', url: 'https://x', active: A, expected: [{ kind: 'deleteServer', url: 'https://x' }] },
    { name: 'BANNED on a server not on screen', type: 'BANNED', url: B, active: A, expected: [{ kind: 'deleteServer', url: B }] },
    {
      name: 'BANNED on the active server',
      type: 'BANNED',
      url: A,
      active: A,
      expected: [{ kind: 'clearActiveServer' }, { kind: 'deleteServer', url: A }],
    },
    { name: 'other events', type: 'CHANNEL_CREATED', url: A, active: A, expected: [] },
  ])('$name', ({ type, url, active, expected }) => {
    expect(membershipActions({ type }, url, servers, active)).toEqual(expected);
  });
});
