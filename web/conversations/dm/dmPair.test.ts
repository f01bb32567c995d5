import { describe, expect, it } from 'vitest';
import { asDirectMessage, conversationFriend } from './dmPair';
import { BEA, CAL, MALLORY, ME, friendOf, type TestPerson } from './testing/dmTestKit';

const friends = [friendOf(BEA), friendOf(CAL)];

describe('the conversation a message belongs to', () => {
  it.each<[string, TestPerson, TestPerson, TestPerson | null]>([
    ['from a friend to me', BEA, ME, BEA],
    ['from me to a friend', ME, CAL, CAL],
    ['from a friend to another friend', BEA, CAL, null],
    ['from a friend to a stranger', BEA, MALLORY, null],
    ['from a stranger to me', MALLORY, ME, null],
    ['from me to a stranger', ME, MALLORY, null],
    ['from me to myself', ME, ME, null],
  ])('%s', (_case, from, to, expected) => {
    const friend = conversationFriend({ senderId: from.publicKey, recipientId: to.publicKey }, ME.publicKey, friends);
    expect(friend?.publicKey ?? null).toBe(expected?.publicKey ?? null);
  });
});

describe('a relay message read as a direct message', () => {
  const fields = { id: 7, senderId: 'a', recipientId: 'b', content: 'c', timestamp: 't', signature: 's' };
  it.each<[string, unknown, boolean]>([
    ['all fields', fields, true],
    ['a text id', { ...fields, id: 'x7' }, true],
    ['extra fields (the socket type)', { ...fields, type: 'DIRECT_MESSAGE' }, true],
    ['no id', { ...fields, id: undefined }, false],
    ['a content that is not text', { ...fields, content: { nested: true } }, false],
    ['a missing signature', { ...fields, signature: undefined }, false],
    ['not an object', 'DIRECT_MESSAGE', false],
    ['null', null, false],
  ])('%s', (_case, value, usable) => {
    const message = asDirectMessage(value);
    expect(message !== null).toBe(usable);
    if (message) expect(Object.keys(message).sort()).toEqual(['content', 'id', 'recipientId', 'senderId', 'signature', 'timestamp']);
  });
});
