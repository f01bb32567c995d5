// Whether a message exists on the server. Pending and failed copies carry a temporary id the
// server does not know, so no server action (reply, edit, delete, react) may name them.

import { isUnconfirmed } from '../../foundation/localDb/messageMerge';
import type { ChatMessage } from '../../foundation/model';

export function isConfirmedMessage(message: ChatMessage): boolean {
  return !isUnconfirmed(message);
}

/** A copy the user may send again or drop. */
export function isFailedMessage(message: ChatMessage): boolean {
  return message.status === 'failed';
}
