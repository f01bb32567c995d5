import { describe, expect, it } from 'vitest';
import type { DirectMessage } from '../../foundation/model';
import { dmChatMessages } from './dmRows';
import { friendOf, BEA } from './testing/dmTestKit';

const me = { publicKey: 'me-key', username: 'robin' };
const bea = friendOf(BEA);

function m(senderId: string, time: string, id: string | number = time): DirectMessage {
  return { id, senderId, recipientId: 'x', content: 'text', timestamp: `2025-06-01T${time}.000Z`, signature: time };
}

describe('the rows of a conversation', () => {
  it.each<[string, string, string]>([
    ['mine', 'me-key', 'robin'],
    ["the friend's", BEA.publicKey, 'Bea'],
    ["anyone else's", 'stranger', 'Unknown'],
  ])('%s show the name "%s"', (_case, sender, name) => {
    const [row] = dmChatMessages([m(sender, '10:00:00')], me, bea);
    expect(row).toMatchObject({ senderName: name, roomId: `dm:${BEA.publicKey}`, senderId: sender, content: 'text', timestamp: '2025-06-01T10:00:00.000Z' });
  });

  it('keeps number ids; each text id has a negative number of its own, the same every time', () => {
    const messages = [m('me-key', '10:00:00', 7), m('me-key', '10:00:01', 'a7'), m('me-key', '10:00:02', 'b7')];
    const first = dmChatMessages(messages, me, bea).map((row) => row.id);
    expect(first[0]).toBe(7);
    expect(first[1]).toBeLessThan(0);
    expect(first[2]).toBeLessThan(0);
    expect(first[1]).not.toBe(first[2]);
    expect(dmChatMessages([...messages].reverse(), me, bea).map((row) => row.id)).toEqual([...first].reverse());
  });
});
