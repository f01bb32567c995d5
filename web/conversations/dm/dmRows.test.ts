import { describe, expect, it } from 'vitest';
import type { DirectMessage } from '../../foundation/store/types';
import { dmRows } from './dmRows';
import { friendOf, BEA } from './testing/dmTestKit';

const me = { publicKey: 'me-key', username: 'robin' };
const bea = friendOf(BEA);

function m(senderId: string, time: string): DirectMessage {
  return { id: time, senderId, recipientId: 'x', content: 'text', timestamp: `2025-06-01T${time}.000Z`, signature: time };
}

describe('the rows of a conversation', () => {
  it.each<[string, string, string]>([
    ['mine', 'me-key', 'robin'],
    ["the friend's", BEA.publicKey, 'Bea'],
    ["anyone else's", 'stranger', 'Unknown'],
  ])('%s show the name "%s"', (_case, sender, name) => {
    const [row] = dmRows([m(sender, '10:00:00')], me, bea);
    expect(row).toMatchObject({ senderName: name, roomId: `dm:${BEA.publicKey}`, senderId: sender });
  });

  it.each<[string, DirectMessage[], boolean[]]>([
    ['the same writer within five minutes continues the block', [m('me-key', '10:00:00'), m('me-key', '10:05:00')], [true, false]],
    ['a pause of more than five minutes starts one', [m('me-key', '10:00:00'), m('me-key', '10:05:01')], [true, true]],
    ['another writer starts one', [m('me-key', '10:00:00'), m(BEA.publicKey, '10:00:01')], [true, true]],
  ])('%s', (_case, messages, starts) => {
    expect(dmRows(messages, me, bea).map((row) => row.startsBlock)).toEqual(starts);
  });
});
