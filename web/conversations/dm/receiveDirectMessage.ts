// The receive road of a "DIRECT_MESSAGE" socket message. A message is used only when it is
// between the user and a friend, its signature verifies and the conversation does not hold it
// yet; anything else changes nothing: no row, no count, no sound, no notice.

import { markDmConversationRead, type DmReadState } from '../../foundation/session/endpoints';
import { notifyInBackground } from '../../foundation/sound/notifyInBackground';
import { playDirectMessageSound } from '../../foundation/sound/sounds';
import { useAppStore } from '../../foundation/store/appStore';
import type { Friend } from '../../foundation/model';
import { holdsMessage } from './dmConversation';
import { asDirectMessage, conversationFriend } from './dmPair';
import { isTrustedInConversation, openEnvelope, type DmKeys } from './dmReceived';
import { friendBeingRead, pageVisibility } from './dmReading';
import { appendUnlessHeld } from './sendDirectMessage';
import { DM_TEXTS } from './dmTexts';

export type ReceiveOutcome = 'ignored' | 'duplicate' | 'added';

function held(friendKey: string, message: Parameters<typeof holdsMessage>[1]): boolean {
  return holdsMessage(useAppStore.getState().dmCache[friendKey]?.messages ?? [], message);
}

/** Handles one socket message that arrived on the relay server `serverUrl`. */
export async function receiveDirectMessage(serverUrl: string, event: unknown, identity: DmKeys): Promise<ReceiveOutcome> {
  const message = asDirectMessage(event);
  if (message === null) return 'ignored';
  const me = identity.publicKey;
  const friend = conversationFriend(message, me, useAppStore.getState().friends);
  if (friend === null || !(await isTrustedInConversation(message, me, friend.publicKey))) return 'ignored';
  if (held(friend.publicKey, message)) return 'duplicate';

  const content = await openEnvelope(identity, friend, message.content);
  // The same message may have come in again while its envelope was being opened.
  if (!appendUnlessHeld(friend.publicKey, { ...message, content })) return 'duplicate';

  if (message.senderId === friend.publicKey) announce(serverUrl, friend);
  return 'added';
}

function announce(serverUrl: string, friend: Friend): void {
  if (friendBeingRead() === friend.publicKey) {
    markDmConversationRead(serverUrl, friend.publicKey).catch(() => undefined);
    return;
  }
  useAppStore.getState().incrementDmUnread(friend.publicKey);
  if (pageVisibility() === 'visible') playDirectMessageSound();
  notifyInBackground({ title: friend.username, body: DM_TEXTS.notificationBody, serverUrl, thread: `dm:${friend.publicKey}` });
}

/**
 * The unread counts a relay reports that apply here: friends only (a relay cannot raise the badge
 * with keys nobody knows), counts that are whole numbers, and never the conversation being read.
 */
export function unreadCountsToApply(
  answer: DmReadState | unknown,
  friends: readonly Pick<Friend, 'publicKey'>[],
  readingKey: string | null,
): [string, number][] {
  if (typeof answer !== 'object' || answer === null) return [];
  const counts: [string, number][] = [];
  for (const [key, entry] of Object.entries(answer as Record<string, unknown>)) {
    if (key === readingKey || !friends.some((f) => f.publicKey === key)) continue;
    const count = (entry as { unreadCount?: unknown } | null)?.unreadCount;
    if (typeof count === 'number' && Number.isInteger(count) && count >= 0) counts.push([key, count]);
  }
  return counts;
}
