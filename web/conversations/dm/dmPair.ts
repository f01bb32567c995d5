// Which conversation a direct message belongs to. A message counts only between the user and one
// friend: a relay that hands over a friend's message to somebody else, or anyone's message to
// a stranger, must not get it shown in the user's conversation with that friend.

import type { DirectMessage, Friend } from '../../foundation/model';

/** A direct message as it came from a relay, when it has the fields of one; null otherwise. */
export function asDirectMessage(value: unknown): DirectMessage | null {
  if (typeof value !== 'object' || value === null) return null;
  const { id, senderId, recipientId, content, timestamp, signature } = value as Record<string, unknown>;
  if (typeof id !== 'string' && typeof id !== 'number') return null;
  for (const field of [senderId, recipientId, content, timestamp, signature]) {
    if (typeof field !== 'string') return null;
  }
  return {
    id,
    senderId: senderId as string,
    recipientId: recipientId as string,
    content: content as string,
    timestamp: timestamp as string,
    signature: signature as string,
  };
}

/** Whether the message went from one of the two to the other. */
export function isBetween(message: Pick<DirectMessage, 'senderId' | 'recipientId'>, me: string, friendKey: string): boolean {
  if (me === friendKey) return false;
  return (
    (message.senderId === me && message.recipientId === friendKey) ||
    (message.senderId === friendKey && message.recipientId === me)
  );
}

/** The friend a message to or from the user belongs to; null for anything else. */
export function conversationFriend(
  message: Pick<DirectMessage, 'senderId' | 'recipientId'>,
  me: string,
  friends: readonly Friend[],
): Friend | null {
  const other = message.senderId === me ? message.recipientId : message.senderId;
  const friend = friends.find((f) => f.publicKey === other);
  return friend && isBetween(message, me, friend.publicKey) ? friend : null;
}
