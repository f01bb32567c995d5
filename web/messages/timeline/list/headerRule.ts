// Which rows of the message list start a new group with the sender's avatar, name and time.

import type { ChatMessage } from '../../../foundation/model';

/** Messages of one sender further apart than this each get their own header. */
export const HEADER_GAP_MS = 300_000;

/**
 * Whether `message` shows a header when `previous` is the row drawn above it (undefined for the
 * first rendered row): always for the first row, for a change of sender, and after a gap of more
 * than five minutes.
 */
export function showsHeader(
  message: Pick<ChatMessage, 'senderId' | 'timestamp'>,
  previous: Pick<ChatMessage, 'senderId' | 'timestamp'> | undefined,
): boolean {
  if (previous === undefined) return true;
  if (previous.senderId !== message.senderId) return true;
  return Date.parse(message.timestamp) - Date.parse(previous.timestamp) > HEADER_GAP_MS;
}
