import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../../../foundation/model';
import { chatMessage, ME } from '../testing/timelineTestKit';
import { editedMessageAfter } from './editFollow';

const COPY_ID = 1_700_000_000_000;
const copy: ChatMessage = { ...chatMessage(COPY_ID, { senderId: ME, content: 'ok', timestamp: '2024-04-03T09:00:00.000Z' }), status: 'pending' };
const earlier = chatMessage(1, { senderId: ME, content: 'ok', timestamp: '2024-04-03T08:59:30.000Z' });
const confirmed = chatMessage(2, { senderId: ME, content: 'ok', timestamp: copy.timestamp });

describe('editedMessageAfter', () => {
  it.each<[string, ChatMessage[], ChatMessage[], number, number]>([
    ['a message still there keeps its editor', [earlier], [earlier, chatMessage(3)], 1, 1],
    ["a copy moves to the server's new message, not to an older one that reads the same", [earlier, copy], [earlier, confirmed], COPY_ID, 2],
    ['a copy still on its way stays', [earlier, copy], [earlier, { ...copy, status: 'failed' }], COPY_ID, COPY_ID],
    ['a copy dropped without a server message keeps the id', [earlier, copy], [earlier], COPY_ID, COPY_ID],
    ['a new message of other words is not it', [copy], [chatMessage(4, { senderId: ME, content: 'not ok', timestamp: copy.timestamp })], COPY_ID, COPY_ID],
  ])('%s', (_case, previous, next, editing, expected) => {
    expect(editedMessageAfter(previous, next, editing)).toBe(expected);
  });
});
