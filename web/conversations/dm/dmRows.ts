// The rows the conversation list shows: each message with the name of who wrote it and whether a
// new block of rows starts with it (another writer, or a pause of more than five minutes).

import type { DirectMessage, Friend } from '../../foundation/store/types';
import { DM_TEXTS } from './dmTexts';

const BLOCK_GAP_MS = 5 * 60 * 1000;

export interface DmRow {
  id: string | number;
  content: string;
  /** "dm:" and the friend's key. */
  roomId: string;
  senderId: string;
  senderName: string;
  timestamp: string;
  /** The row shows its writer and time above the text. */
  startsBlock: boolean;
}

export function dmSenderName(senderId: string, me: { publicKey: string; username: string }, friend: Friend | null): string {
  if (senderId === me.publicKey) return me.username;
  if (friend !== null && senderId === friend.publicKey) return friend.username;
  return DM_TEXTS.unknownSender;
}

export function dmRows(
  messages: readonly DirectMessage[],
  me: { publicKey: string; username: string },
  friend: Friend,
): DmRow[] {
  return messages.map((message, index) => {
    const previous = index > 0 ? messages[index - 1]! : null;
    const gap = previous === null ? Infinity : Date.parse(message.timestamp) - Date.parse(previous.timestamp);
    return {
      id: message.id,
      content: message.content,
      roomId: `dm:${friend.publicKey}`,
      senderId: message.senderId,
      senderName: dmSenderName(message.senderId, me, friend),
      timestamp: message.timestamp,
      startsBlock: previous === null || previous.senderId !== message.senderId || !(gap <= BLOCK_GAP_MS),
    };
  });
}
