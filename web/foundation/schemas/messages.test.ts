import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { messagesFromAnswer } from './messages';

const MESSAGE = { id: 1, content: 'hi', roomId: 'general', senderId: 'pk', senderName: 'Ann', timestamp: '2026-01-01T00:00:00.000Z' };

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('messagesFromAnswer', () => {
  it.each<[string, unknown, unknown]>([
    ['not a list', { messages: [MESSAGE] }, null],
    ['[null]', [null], []],
    ['a fitting message', [MESSAGE], [MESSAGE]],
    ['extra fields are kept as sent', [{ ...MESSAGE, pinned: true, meta: { a: 1 } }], [{ ...MESSAGE, pinned: true, meta: { a: 1 } }]],
    ['an object content drops the message', [{ ...MESSAGE, content: { html: '<b>' } }], []],
    ['a text id drops the message', [{ ...MESSAGE, id: '1' }], []],
    ['an endless id drops the message', [{ ...MESSAGE, id: 1e400 }], []],
    ['a lone surrogate sender drops the message', [{ ...MESSAGE, senderId: '\uDBFF' }], []],
    ['an object sender name drops the message', [{ ...MESSAGE, senderName: { n: 1 } }], []],
    ['no time drops the message', [{ ...MESSAGE, timestamp: undefined }], []],
    [
      'junk reactions are dropped, their junk users too',
      [{ ...MESSAGE, reactions: [null, 'x', { emoji: '👍', count: 2, users: ['a', null, '\uD800', 'b'] }, { emoji: '', count: 1, users: [] }] }],
      [{ ...MESSAGE, reactions: [{ emoji: '👍', count: 2, users: ['a', 'b'] }] }],
    ],
    ['reactions that are no list are left out', [{ ...MESSAGE, reactions: { '👍': 1 } }], [MESSAGE]],
    ['an object reply target is kept, a text one left out', [{ ...MESSAGE, replyTo: 'x', replyToId: 'y' }], [MESSAGE]],
    [
      'a reply target with an object text keeps its id',
      [{ ...MESSAGE, replyToId: 3, replyTo: { id: 3, content: { a: 1 }, senderId: 'pk' } }],
      [{ ...MESSAGE, replyToId: 3, replyTo: { id: 3, senderId: 'pk' } }],
    ],
    ['an unknown message type is left out', [{ ...MESSAGE, type: 'poll' }], [MESSAGE]],
    ['GIF sizes that are no numbers are left out', [{ ...MESSAGE, type: 'gif', gifUrl: '/g', gifWidth: '10', gifHeight: {} }], [{ ...MESSAGE, type: 'gif', gifUrl: '/g' }]],
    ['times of the wrong kind are left out', [{ ...MESSAGE, editedAt: 5, deletedAt: {} }], [MESSAGE]],
    [
      'past the bound of distinct reactions the rest are left out',
      [{ ...MESSAGE, reactions: Array.from({ length: 10_000 }, (_, i) => ({ emoji: `e${i}`, count: 1, users: ['a'] })) }],
      [{ ...MESSAGE, reactions: Array.from({ length: 100 }, (_, i) => ({ emoji: `e${i}`, count: 1, users: ['a'] })) }],
    ],
    ['a local state is never taken from a server', [{ ...MESSAGE, status: 'failed' }, { ...MESSAGE, id: 2, status: 'pending' }], [MESSAGE, { ...MESSAGE, id: 2 }]],
  ])('%s', (_name, answer, expected) => {
    expect(messagesFromAnswer(answer, 'test')).toEqual(expected);
  });

  it('keeps a fitting message byte for byte', () => {
    const text = '[{"senderId":"pk","id":1,"content":"x","senderName":"A","timestamp":"t","reactions":[{"users":["a"],"emoji":"👍","count":1}],"roomId":"c"}]';
    expect(JSON.stringify(messagesFromAnswer(JSON.parse(text), 'test'))).toBe(text);
  });
});
