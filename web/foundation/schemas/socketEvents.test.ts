import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SOCKET_MESSAGE_MAX_CHARS } from '../session/answerLimits';
import { checkSocketMessage } from './socketEvents';

const check = (message: unknown) => checkSocketMessage(typeof message === 'string' ? message : JSON.stringify(message), 'https://x');

const MESSAGE = {
  type: 'NEW_MESSAGE',
  id: 7,
  channelId: 'general',
  content: 'hello',
  senderId: 'pk',
  senderName: 'Ann',
  timestamp: '2026-01-01T00:00:00.000Z',
  tempId: 'tmp',
  messageType: 'text',
  mentionedPublicKeys: ['me'],
};

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('checkSocketMessage', () => {
  it.each([
    ['not JSON', 'not json'],
    ['null', 'null'],
    ['[null]', '[null]'],
    ['a number', '5'],
    ['a text', '"NEW_MESSAGE"'],
    ['a list with a type', '[{"type":"KICKED"}]'],
    ['an object type', { type: { name: 'KICKED' } }],
    ['no type', { channelId: 'general' }],
  ])('drops %s', (_name, message) => {
    expect(check(message)).toBeNull();
  });

  it('refuses a message longer than its limit before parsing it, and logs it', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const parse = vi.spyOn(JSON, 'parse');
    const padded = (length: number) => {
      const text = JSON.stringify(MESSAGE);
      return `${text.slice(0, -1)}${' '.repeat(length - text.length)}}`;
    };
    expect(check(padded(SOCKET_MESSAGE_MAX_CHARS))).toEqual(MESSAGE);
    parse.mockClear();
    expect(check(padded(SOCKET_MESSAGE_MAX_CHARS + 1))).toBeNull();
    expect(parse).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledTimes(1);
  });

  it('passes a type it does not know on as it is', () => {
    expect(check({ type: 'SOMETHING_NEW', any: [null] })).toEqual({ type: 'SOMETHING_NEW', any: [null] });
  });

  it('passes a Binary frame over', () => {
    expect(checkSocketMessage(new ArrayBuffer(4), 'https://x')).toBeNull();
  });

  it.each([
    ['a fitting NEW_MESSAGE', MESSAGE, MESSAGE],
    ['NEW_MESSAGE with an object content', { ...MESSAGE, content: { html: 'x' } }, null],
    ['NEW_MESSAGE without a sender', { ...MESSAGE, senderId: undefined }, null],
    ['NEW_MESSAGE with a lone surrogate channel', { ...MESSAGE, channelId: 'g\uD800' }, null],
    ['NEW_MESSAGE with a lone surrogate sender', { ...MESSAGE, senderId: '\uDC00' }, null],
    ['NEW_MESSAGE with a text id', { ...MESSAGE, id: '7' }, null],
    [
      'NEW_MESSAGE with junk in its lists',
      { ...MESSAGE, mentionedPublicKeys: [null, 'me', {}], reactions: [null, { emoji: '👍', count: 1, users: ['a', 5] }, { emoji: {} }] },
      { ...MESSAGE, mentionedPublicKeys: ['me'], reactions: [{ emoji: '👍', count: 1, users: ['a'] }] },
    ],
    ['NEW_MESSAGE with an object reply target', { ...MESSAGE, replyTo: 'x', replyToId: {} }, MESSAGE],
    ['NEW_MESSAGE claiming a local state', { ...MESSAGE, status: 'failed' }, MESSAGE],
    ['NEW_MESSAGE with an unknown message type', { ...MESSAGE, messageType: 'poll' }, (({ messageType: _, ...rest }) => rest)(MESSAGE)],
    ['CHANNEL_UPDATED with an object description', { type: 'CHANNEL_UPDATED', channel: { id: 'c', name: 'n', description: { a: 1 } } }, { type: 'CHANNEL_UPDATED', channel: { id: 'c', name: 'n' } }],
    ['CHANNEL_UPDATED without a channel', { type: 'CHANNEL_UPDATED' }, null],
    ['CHANNEL_UPDATED with a lone surrogate id', { type: 'CHANNEL_UPDATED', channel: { id: '\uD800' } }, null],
    ['CHANNEL_CREATED with half a channel', { type: 'CHANNEL_CREATED', channel: { id: 'c', name: 'n' } }, null],
    ['CHANNEL_DELETED with an object id', { type: 'CHANNEL_DELETED', channelId: { id: 'c' } }, null],
    ['CHANNEL_GROUP_CREATED with null', { type: 'CHANNEL_GROUP_CREATED', group: null }, null],
    [
      'CHANNEL_ARRANGEMENT_UPDATED with junk',
      { type: 'CHANNEL_ARRANGEMENT_UPDATED', groups: [null, 3], channels: [null, { id: 'a', position: 'x' }, { id: 'b', position: 2 }] },
      { type: 'CHANNEL_ARRANGEMENT_UPDATED', groups: [], channels: [{ id: 'a' }, { id: 'b', position: 2 }] },
    ],
    [
      'VOICE_STATE with junk names',
      { type: 'VOICE_STATE', channelId: 'v', participants: [null, 'Ann', {}], mutedIdentities: 'x' },
      { type: 'VOICE_STATE', channelId: 'v', participants: ['Ann'] },
    ],
    ['VOICE_STATE without participants', { type: 'VOICE_STATE', channelId: 'v' }, null],
    [
      'PRESENCE_SNAPSHOT with junk',
      { type: 'PRESENCE_SNAPSHOT', presences: { a: 'online', b: 'flying', c: null, 'd\uD800': 'away' } },
      { type: 'PRESENCE_SNAPSHOT', presences: { a: 'online' } },
    ],
    ['PRESENCE_SNAPSHOT with a list', { type: 'PRESENCE_SNAPSHOT', presences: [null] }, null],
    ['STATUS_CHANGED with an unknown status', { type: 'STATUS_CHANGED', publicKey: 'a', status: 'flying' }, null],
    ['STATUS_CHANGED with an object key', { type: 'STATUS_CHANGED', publicKey: { a: 1 }, status: 'online' }, null],
    [
      'ROLES_UPDATED with junk roles',
      { type: 'ROLES_UPDATED', roles: [null, 'admin', { id: 'r', name: 'Mods' }] },
      { type: 'ROLES_UPDATED', roles: [{ id: 'r', name: 'Mods' }] },
    ],
    ['MEMBER_JOINED with null', { type: 'MEMBER_JOINED', member: null }, null],
    [
      'MEMBER_JOINED with an object username',
      { type: 'MEMBER_JOINED', member: { publicKey: 'k', username: { x: 1 }, role: 'member' } },
      { type: 'MEMBER_JOINED', member: { publicKey: 'k', role: 'member' } },
    ],
    [
      'MEMBER_ROLES_UPDATED with junk roles',
      { type: 'MEMBER_ROLES_UPDATED', publicKey: 'k', customRoles: [null, { id: 3, name: 'A', color: '#ffffff' }] },
      { type: 'MEMBER_ROLES_UPDATED', publicKey: 'k', customRoles: [{ id: '3', name: 'A', color: '#ffffff' }] },
    ],
    ['FRIEND_REQUEST_RECEIVED with an object id', { type: 'FRIEND_REQUEST_RECEIVED', id: {}, requesterId: 'a', requesterUsername: 'A', createdAt: 't' }, null],
    [
      'FRIEND_REQUEST_RECEIVED with an object picture',
      { type: 'FRIEND_REQUEST_RECEIVED', id: 'f', requesterId: 'a', requesterUsername: 'A', requesterPfp: { src: 1 }, createdAt: 't' },
      { type: 'FRIEND_REQUEST_RECEIVED', id: 'f', requesterId: 'a', requesterUsername: 'A', createdAt: 't' },
    ],
    ['DIRECT_MESSAGE with a lone surrogate sender', { type: 'DIRECT_MESSAGE', id: 1, senderId: '\uD800', recipientId: 'b', content: 'e', timestamp: 't', signature: 's' }, null],
    ['REACTION_UPDATED with an empty emoji', { type: 'REACTION_UPDATED', channelId: 'c', messageId: 1, emoji: '', userPublicKey: 'a', action: 'add' }, null],
    ['MESSAGE_EDITED with object content', { type: 'MESSAGE_EDITED', channelId: 'c', id: 1, content: {}, editedAt: 't' }, null],
    ['KICKED with extra fields', { type: 'KICKED', reason: { any: 1 } }, { type: 'KICKED', reason: { any: 1 } }],
  ])('%s', (_name, message, expected) => {
    expect(check(message)).toEqual(expected);
  });

  it('keeps a fitting message with its fields in the order they came', () => {
    const text = '{"senderName":"A","type":"NEW_MESSAGE","extra":1,"id":1,"channelId":"c","content":"x","senderId":"s","timestamp":"t"}';
    expect(JSON.stringify(checkSocketMessage(text, 'https://x'))).toBe(text);
  });

  it('goes through a huge presence snapshot', () => {
    const presences = Object.fromEntries(Array.from({ length: 20_000 }, (_, i) => [`k${i}`, i % 2 ? 'online' : { bad: true }]));
    const checked = check({ type: 'PRESENCE_SNAPSHOT', presences }) as { presences: Record<string, string> };
    expect(Object.keys(checked.presences)).toHaveLength(10_000);
  });

  it('logs a dropped message by its type and the failing paths, never its values', () => {
    check({ ...MESSAGE, content: { token: 'secret-token' } });
    const line = String(vi.mocked(console.warn).mock.calls[0]![0]);
    expect(line).toContain('NEW_MESSAGE');
    expect(line).toContain('content');
    expect(line).not.toContain('secret-token');
  });
});
