import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  channelsCacheKey,
  checkMembersCache,
  membersCacheKey,
  membersFromAnswer,
  parseChannelsCache,
  parseMembersCache,
} from './serverCaches';
import { testMember } from '../testing/testMember';

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('cache keys', () => {
  it('carry the identity and the server', () => {
    expect(channelsCacheKey('pk', 'https://a')).toBe('channels-cache:pk:https://a');
    expect(membersCacheKey('pk', 'https://a')).toBe('members-cache:pk:https://a');
  });
});

const CHANNEL = { id: 'c', name: 'general', type: 'text', groupId: 'g', position: 0, topicColour: 'kept' };
const GROUP = { id: 'g', name: 'Text', position: 0 };

describe('parseChannelsCache', () => {
  it.each([
    { name: 'absent', value: undefined, text: null, channels: [], groups: [], pruned: false },
    { name: 'unreadable', value: undefined, text: '{oops', channels: [], groups: [], pruned: true },
    { name: 'not an object', value: 42, channels: [], groups: [], pruned: true },
    { name: 'fields not lists', value: { channels: {}, channelGroups: 'x' }, channels: [], groups: [], pruned: true },
    { name: 'both lists, all fit', value: { channels: [CHANNEL], channelGroups: [GROUP] }, channels: [CHANNEL], groups: [GROUP], pruned: false },
    {
      name: 'null and junk elements',
      value: { channels: [null, CHANNEL, 7, 'x', [CHANNEL]], channelGroups: [null, GROUP, { id: 'h' }] },
      channels: [CHANNEL],
      groups: [GROUP],
      pruned: true,
    },
    {
      name: 'an object description is left out, the channel kept',
      value: { channels: [{ ...CHANNEL, description: { html: '<b>' } }], channelGroups: [] },
      channels: [CHANNEL],
      groups: [],
      pruned: true,
    },
    {
      name: 'a lone surrogate id drops the channel',
      value: { channels: [{ ...CHANNEL, id: 'a\uD800b' }, CHANNEL], channelGroups: [] },
      channels: [CHANNEL],
      groups: [],
      pruned: true,
    },
  ])('$name', ({ value, text, channels, groups, pruned }) => {
    const parsed = parseChannelsCache(text !== undefined ? text : JSON.stringify(value));
    expect(parsed).toEqual({ channels, channelGroups: groups, pruned });
  });

  it('keeps a passing copy exactly as stored', () => {
    const stored = JSON.stringify({ channels: [CHANNEL, { ...CHANNEL, id: 'd', description: 'about', groupId: null }], channelGroups: [GROUP] });
    const parsed = parseChannelsCache(stored);
    expect(JSON.stringify({ channels: parsed.channels, channelGroups: parsed.channelGroups })).toBe(stored);
    expect(parsed.pruned).toBe(false);
  });
});

const MEMBER = testMember('a', 'ann', { joinedAt: null });

describe('parseMembersCache', () => {
  it.each([
    { name: 'absent', text: null, members: [], pruned: false },
    { name: 'empty', text: '', members: [], pruned: false },
    { name: 'unreadable', text: 'nope', members: [], pruned: true },
    { name: 'not a list', text: '{"a":1}', members: [], pruned: true },
    { name: 'a stored member', text: JSON.stringify([MEMBER]), members: [MEMBER], pruned: false },
    { name: 'null, partial and junk entries', text: JSON.stringify([null, { publicKey: 'a' }, MEMBER, 'x']), members: [MEMBER], pruned: true },
    { name: 'an object username', text: JSON.stringify([{ ...MEMBER, username: { x: 1 } }]), members: [], pruned: true },
    { name: 'a lone surrogate key', text: JSON.stringify([{ ...MEMBER, publicKey: '\uDC00' }]), members: [], pruned: true },
  ])('$name', ({ text, members, pruned }) => {
    expect(checkMembersCache(text)).toEqual({ members, pruned });
    expect(parseMembersCache(text)).toEqual(members);
  });
});

describe('membersFromAnswer', () => {
  it('is null for an answer that is not a list', () => {
    expect(membersFromAnswer({ members: [] })).toBeNull();
  });

  it('fills the defaults', () => {
    expect(membersFromAnswer([{}])).toEqual([
      {
        username: 'Unknown',
        publicKey: '',
        status: 'online',
        avatarUrl: undefined,
        role: 'member',
        joinedAt: null,
        nickname: null,
        customRoles: [],
        voiceBanned: false,
        chatBanned: false,
        timedOut: false,
        timeoutUntil: null,
        serverMuted: false,
        serverDeafened: false,
      },
    ]);
  });

  it('reads every field, pfp before avatarUrl', () => {
    const [member] = membersFromAnswer([
      {
        username: 'ann',
        publicKey: 'k',
        pfp: 'data:p',
        avatarUrl: '/a.png',
        role: 'admin',
        joinedAt: 12,
        nickname: 'Annie',
        customRoles: [{ id: 'r', name: 'R', color: '#111111', position: 3 }],
        voiceBanned: true,
        chatBanned: 'yes',
        timedOut: true,
        timeoutUntil: '2030-01-01T00:00:00Z',
        serverMuted: true,
        serverDeafened: false,
        status: 'offline',
      },
    ])!;
    expect(member).toEqual({
      username: 'ann',
      publicKey: 'k',
      status: 'online',
      avatarUrl: 'data:p',
      role: 'admin',
      joinedAt: 12,
      nickname: 'Annie',
      customRoles: [{ id: 'r', name: 'R', color: '#111111' }],
      voiceBanned: true,
      chatBanned: false,
      timedOut: true,
      timeoutUntil: '2030-01-01T00:00:00Z',
      serverMuted: true,
      serverDeafened: false,
    });
    expect(membersFromAnswer([{ avatarUrl: '/a.png' }])![0]!.avatarUrl).toBe('/a.png');
  });
});
