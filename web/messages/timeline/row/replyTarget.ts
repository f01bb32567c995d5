// The message a reply points at, as its preview shows it.

import type { ChatMessage } from '../../../foundation/model';
import type { ReplyTarget } from '../../content/messageTokens';

/**
 * The replied-to message: the loaded one when it is loaded (it carries the latest edits and
 * deletion), else the copy the server embedded in the reply, else none.
 */
export function replyTargetOf(message: ChatMessage, loaded: ChatMessage | undefined): ReplyTarget | null {
  if (message.replyToId === undefined || message.replyToId === null) return null;
  if (loaded) {
    return { id: loaded.id, senderId: loaded.senderId, content: loaded.content, type: loaded.type, deletedAt: loaded.deletedAt };
  }
  const embedded = message.replyTo;
  if (!embedded) return null;
  return {
    id: embedded.id,
    senderId: embedded.senderId ?? '',
    content: embedded.content ?? '',
    type: embedded.type === 'gif' ? 'gif' : 'text',
    deletedAt: typeof embedded.deletedAt === 'string' ? embedded.deletedAt : undefined,
  };
}

/** Pressing the preview jumps to the original, unless it is gone from view for good. */
export function replyIsClickable(message: ChatMessage, target: ReplyTarget | null, showDeletedMessages: boolean): boolean {
  if (message.replyToId === undefined || message.replyToId === null || target === null) return false;
  return target.deletedAt === undefined || showDeletedMessages;
}
