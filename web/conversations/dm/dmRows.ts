// A conversation's messages as the message list shows them: each with the name of who wrote it,
// in the conversation's room "dm:" and the friend's key.

import type { ChatMessage, DirectMessage, Friend } from '../../foundation/model';
import { DM_TEXTS } from './dmTexts';

export function dmSenderName(senderId: string, me: { publicKey: string; username: string }, friend: Friend | null): string {
  if (senderId === me.publicKey) return me.username;
  if (friend !== null && senderId === friend.publicKey) return friend.username;
  return DM_TEXTS.unknownSender;
}

/**
 * Relays may give a message a text id; the list tells rows apart by number. Each text id gets a
 * negative number of its own for as long as the page lives, so it can meet no relay's number.
 */
const textIds = new Map<string, number>();

export function dmRowId(id: string | number): number {
  if (typeof id === 'number') return id;
  let number = textIds.get(id);
  if (number === undefined) {
    number = -(textIds.size + 1);
    textIds.set(id, number);
  }
  return number;
}

export function dmChatMessages(
  messages: readonly DirectMessage[],
  me: { publicKey: string; username: string },
  friend: Friend,
): ChatMessage[] {
  const roomId = `dm:${friend.publicKey}`;
  return messages.map((message) => ({
    id: dmRowId(message.id),
    content: message.content,
    roomId,
    senderId: message.senderId,
    senderName: dmSenderName(message.senderId, me, friend),
    timestamp: message.timestamp,
  }));
}
