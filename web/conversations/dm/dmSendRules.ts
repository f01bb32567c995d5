// What the send box allows: the size of a message and which of its three states it is in.

import type { Friend } from '../../foundation/model';

/** The relay's limit is on the envelope; this many bytes of text stay safely below it. */
export const DIRECT_MESSAGE_MAX_BYTES = 2900;
/** The box stops taking input at this many characters. */
export const DIRECT_MESSAGE_MAX_CHARS = 2900;

export type SendCheck =
  /** An empty text, or a send already on its way: nothing happens. */
  | { kind: 'nothing' }
  | { kind: 'tooLong' }
  | { kind: 'send'; text: string };

export function utf8Length(text: string): number {
  return new TextEncoder().encode(text).length;
}

export function checkDirectMessageText(text: string, sending: boolean): SendCheck {
  const trimmed = text.trim();
  if (trimmed === '' || sending) return { kind: 'nothing' };
  if (utf8Length(trimmed) > DIRECT_MESSAGE_MAX_BYTES) return { kind: 'tooLong' };
  return { kind: 'send', text: trimmed };
}

export function sendButtonEnabled(text: string, sending: boolean): boolean {
  return text.trim() !== '' && !sending;
}

export type SendBoxState =
  /** Shared servers disagree about the friend's key and nobody compared safety numbers yet. */
  | 'keyMismatch'
  | 'ready'
  /** The friend has no encryption key yet. */
  | 'noKey';

export function sendBoxState(friend: Pick<Friend, 'crossServerKeyMismatch' | 'safetyNumberVerified' | 'encryptionPublicKey'>): SendBoxState {
  if (friend.crossServerKeyMismatch && !friend.safetyNumberVerified) return 'keyMismatch';
  return friend.encryptionPublicKey ? 'ready' : 'noKey';
}
