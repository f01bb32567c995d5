import { describe, expect, it } from 'vitest';
import { channelsCacheKey, membersCacheKey, membersFromAnswer, parseChannelsCache, parseMembersCache } from './serverCaches';

describe('cache keys', () => {
  it('carry the identity and the server', () => {
    expect(channelsCacheKey('pk', 'https://a')).toBe('channels-cache:pk:https://a');
    expect(membersCacheKey('pk', 'https://a')).toBe('members-cache:pk:https://a');
  });
});

describe('parseChannelsCache', () => {
  it.each([
    { name: 'absent', text: null, channels: 0, groups: 0 },
    { name: 'unreadable', text: '{oops', channels: 0, groups: 0 },
    { name: 'not an object', text: '42', channels: 0, groups: 0 },
    { name: 'fields not lists', text: '{"channels":{},"channelGroups":"x"}', channels: 0, groups: 0 },
    { name: 'both lists', text: '{"channels":[{"id":"c"}],"channelGroups":[{"id":"g"},{"id":"h"}]}', channels: 1, groups: 2 },
  ])('$name', ({ text, channels, groups }) => {
    const parsed = parseChannelsCache(text);
    expect(parsed.channels).toHaveLength(channels);
    expect(parsed.channelGroups).toHaveLength(groups);
  });
});

describe('parseMembersCache', () => {
  it.each([
    { text: null, length: 0 },
    { text: '', length: 0 },
    { text: 'nope', length: 0 },
    { text: '{"a":1}', length: 0 },
    { text: '[{"publicKey":"a"}]', length: 1 },
  ])('$text', ({ text, length }) => {
    expect(parseMembersCache(text)).toHaveLength(length);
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
        customRoles: [{ id: 'r', name: 'R', color: '#111', position: 3 }],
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
      customRoles: [{ id: 'r', name: 'R', color: '#111' }],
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
