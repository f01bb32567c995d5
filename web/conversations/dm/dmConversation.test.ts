import { describe, expect, it } from 'vitest';
import type { DirectMessage } from '../../foundation/model';
import { mergeOpenedPage, prependOlder } from './dmConversation';

/** A stored message; the signature names the message itself unless a replay borrows another's. */
function m(id: number | string, minute: number, signature = `sig-${id}`): DirectMessage {
  const timestamp = `2025-06-01T10:${String(minute).padStart(2, '0')}:00.000Z`;
  return { id, senderId: 'a', recipientId: 'b', content: `text ${id}`, timestamp, signature };
}

const ids = (list: DirectMessage[]) => list.map((message) => message.id);

describe('the conversation after its newest page arrived', () => {
  it.each<[string, DirectMessage[], DirectMessage[], DirectMessage[], (number | string)[]]>([
    ['the page alone when nothing was held', [m(1, 1), m(2, 2)], [], [], [1, 2]],
    ['a message that arrived while the page was on its way stays', [m(1, 1), m(2, 2)], [], [m(3, 3)], [1, 2, 3]],
    ['an arrival the page also holds shows once', [m(1, 1), m(2, 2)], [], [m(2, 2)], [1, 2]],
    ['copies held before the request are replaced by the page', [m(5, 5), m(6, 6)], [m(1, 1), m(2, 2)], [m(1, 1), m(2, 2)], [5, 6]],
    ['an arrival older than the page goes in by time', [m(1, 1), m(3, 3)], [], [m(2, 2)], [1, 2, 3]],
    ['a replay under a new id is dropped by its signature', [m(1, 1)], [], [m(9, 4, 'sig-1')], [1]],
    ['a page repeating a message under another id keeps the first', [m(1, 1), m(8, 1, 'sig-1')], [], [], [1]],
    ['ids compare as text', [m(1, 1)], [], [m('1', 1)], [1]],
  ])('%s', (_case, page, before, now, expected) => {
    expect(ids(mergeOpenedPage(page, before, now))).toEqual(expected);
  });
});

describe('an older page put in front', () => {
  it.each<[string, DirectMessage[], DirectMessage[], (number | string)[]]>([
    ['older messages go first', [m(1, 1), m(2, 2)], [m(3, 3)], [1, 2, 3]],
    ['an overlap shows once', [m(2, 2), m(3, 3)], [m(3, 3), m(4, 4)], [2, 3, 4]],
    ['a replayed signature in the older page is dropped', [m(2, 2), m(7, 3, 'sig-3')], [m(3, 3)], [2, 3]],
  ])('%s', (_case, older, shown, expected) => {
    expect(ids(prependOlder(older, shown))).toEqual(expected);
  });
});
