import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../model';
import { isUnconfirmed, matchPendingToServer, mergeServerMessages } from './messageMerge';

const T = Date.parse('2024-05-01T10:00:00.000Z');
const at = (offsetMs: number) => new Date(T + offsetMs).toISOString();

function local(id: number, content: string, overrides: Partial<ChatMessage> = {}): ChatMessage {
  return { id, content, roomId: 'c', senderId: 'me', senderName: 'Me', timestamp: at(0), status: 'pending', ...overrides };
}

function server(id: number, content: string, overrides: Partial<ChatMessage> = {}): ChatMessage {
  return { id, content, roomId: 'c', senderId: 'me', senderName: 'Me', timestamp: at(0), ...overrides };
}

describe('isUnconfirmed', () => {
  it.each<[ChatMessage['status'], boolean]>([
    ['pending', true],
    ['failed', true],
    [undefined, false],
  ])('status %s → %s', (status, expected) => {
    expect(isUnconfirmed({ ...server(1, 'x'), ...(status ? { status } : {}) })).toBe(expected);
  });
});

describe('matchPendingToServer', () => {
  it.each<[string, ChatMessage[], ChatMessage[], Array<[number, number]>]>([
    ['same text pairs', [local(1, 'hi')], [server(10, 'hi')], [[1, 10]]],
    ['white space at both ends is ignored', [local(1, '  hi\n')], [server(10, 'hi ')], [[1, 10]]],
    ['inner white space counts', [local(1, 'h i')], [server(10, 'hi')], []],
    ['another sender never pairs', [local(1, 'hi')], [server(10, 'hi', { senderId: 'bob' })], []],
    ['a failed copy pairs too', [local(1, 'hi', { status: 'failed' })], [server(10, 'hi')], [[1, 10]]],
    ['a confirmed local message is never paired', [server(1, 'hi')], [server(10, 'hi')], []],
    ['server time 30 s earlier pairs', [local(1, 'hi')], [server(10, 'hi', { timestamp: at(-30_000) })], [[1, 10]]],
    ['server time exactly 60 s earlier pairs', [local(1, 'hi')], [server(10, 'hi', { timestamp: at(-60_000) })], [[1, 10]]],
    ['server time 61 s earlier does not', [local(1, 'hi')], [server(10, 'hi', { timestamp: at(-61_000) })], []],
    ['a much later server time pairs', [local(1, 'hi')], [server(10, 'hi', { timestamp: at(3_600_000) })], [[1, 10]]],
    ['an unparsable local time pairs', [local(1, 'hi', { timestamp: 'soon' })], [server(10, 'hi', { timestamp: at(-999_999) })], [[1, 10]]],
    ['an unparsable server time pairs', [local(1, 'hi')], [server(10, 'hi', { timestamp: '' })], [[1, 10]]],
    ['absent type counts as text', [local(1, 'hi')], [server(10, 'hi', { type: 'text' })], [[1, 10]]],
    ['text does not pair with a gif', [local(1, 'cat')], [server(10, 'cat', { type: 'gif', gifUrl: 'u' })], []],
    [
      'gifs pair on the same url',
      [local(1, 'cat', { type: 'gif', gifUrl: 'u1' })],
      [server(10, 'cat', { type: 'gif', gifUrl: 'u2' }), server(11, 'cat', { type: 'gif', gifUrl: 'u1' })],
      [[1, 11]],
    ],
    [
      'identical pairs match one to one in order',
      [local(1, 'same'), local(2, 'same')],
      [server(10, 'same'), server(11, 'same')],
      [
        [1, 10],
        [2, 11],
      ],
    ],
    [
      'two copies, one server message: the first copy wins',
      [local(1, 'same'), local(2, 'same')],
      [server(10, 'same')],
      [[1, 10]],
    ],
    [
      'the first unpaired match in server order',
      [local(1, 'a'), local(2, 'b')],
      [server(10, 'b'), server(11, 'a'), server(12, 'a')],
      [
        [1, 11],
        [2, 10],
      ],
    ],
  ])('%s', (_name, localList, serverList, expected) => {
    const pairs = matchPendingToServer(localList, serverList);
    expect([...pairs].map(([id, m]) => [id, m.id])).toEqual(expected);
  });
});

describe('mergeServerMessages', () => {
  it.each<[string, ChatMessage[], ChatMessage[], number[], Array<[number, number]>]>([
    ['nothing new', [server(1, 'a')], [server(1, 'a')], [1], []],
    ['fresh messages follow, in server order', [server(1, 'a')], [server(3, 'c'), server(2, 'b')], [1, 3, 2], []],
    [
      'a paired copy is replaced in place, unpaired fresh ones follow',
      [server(1, 'a'), local(100, 'mine'), server(2, 'b')],
      [server(5, 'other'), server(6, 'mine')],
      [1, 6, 2, 5],
      [[100, 6]],
    ],
    [
      'server ids already loaded are not fresh and do not pair',
      [server(6, 'mine'), local(100, 'mine')],
      [server(6, 'mine')],
      [6, 100],
      [],
    ],
    [
      'reconciled pairs come in local order',
      [local(100, 'x'), local(101, 'y')],
      [server(11, 'y'), server(10, 'x')],
      [10, 11],
      [
        [100, 10],
        [101, 11],
      ],
    ],
    [
      'an unmatched copy stays',
      [local(100, 'x', { status: 'failed' })],
      [server(10, 'x', { timestamp: at(-61_000) })],
      [100, 10],
      [],
    ],
  ])('%s', (_name, localList, serverList, ids, reconciled) => {
    const merged = mergeServerMessages(localList, serverList);
    expect(merged.messages.map((m) => m.id)).toEqual(ids);
    expect(merged.reconciled.map((r) => [r.oldId, r.confirmed.id])).toEqual(reconciled);
  });

  it('hands back the server objects themselves', () => {
    const confirmed = server(6, 'mine');
    const merged = mergeServerMessages([local(100, 'mine')], [confirmed]);
    expect(merged.messages[0]).toBe(confirmed);
    expect(merged.reconciled[0]!.confirmed).toBe(confirmed);
  });
});
