// Up on an empty composer edits the user's newest message that still stands.

import type { ChatMessage } from '../../foundation/model';

/** Id of the newest message of the user without a delete time, or null. */
export function lastEditableMessageId(messages: readonly ChatMessage[], publicKey: string): number | null {
  for (let i = messages.length - 1; i >= 0; i--) {
    const message = messages[i]!;
    if (message.senderId === publicKey && !message.deletedAt) return message.id;
  }
  return null;
}
