// Putting a conversation's messages together. A message is the same one when it has the same id
// or the same signature: a relay may hand an old message over again under a new id, and it must
// not show twice. Pages and live arrivals can overlap in any order, so every join keeps one copy
// of each and the conversation ordered by time.

import type { DirectMessage } from '../../foundation/model';

export function sameMessage(a: DirectMessage, b: DirectMessage): boolean {
  return String(a.id) === String(b.id) || a.signature === b.signature;
}

/** Whether the list already holds the message (by id or signature). */
export function holdsMessage(list: readonly DirectMessage[], message: DirectMessage): boolean {
  return list.some((held) => sameMessage(held, message));
}

function timeOf(message: DirectMessage): number {
  const ms = Date.parse(message.timestamp);
  return Number.isFinite(ms) ? ms : Number.NEGATIVE_INFINITY;
}

/** The first copy of each message, ordered by time; messages of the same time keep their order. */
export function orderedConversation(list: readonly DirectMessage[]): DirectMessage[] {
  const kept: DirectMessage[] = [];
  for (const message of list) if (!holdsMessage(kept, message)) kept.push(message);
  return kept
    .map((message, index) => ({ message, index, time: timeOf(message) }))
    .sort((a, b) => a.time - b.time || a.index - b.index)
    .map((entry) => entry.message);
}

/**
 * The conversation after its newest page arrived: that page plus whatever reached the store while
 * the page was on its way (present `now`, absent `before` the request). Older copies the page no
 * longer covers are left out, so no gap hides between them and the page.
 */
export function mergeOpenedPage(
  page: readonly DirectMessage[],
  before: readonly DirectMessage[],
  now: readonly DirectMessage[],
): DirectMessage[] {
  const arrived = now.filter((message) => !holdsMessage(before, message));
  return orderedConversation([...page, ...arrived]);
}

/** An older page put in front of what is shown; what is shown already keeps its copy. */
export function prependOlder(older: readonly DirectMessage[], shown: readonly DirectMessage[]): DirectMessage[] {
  return orderedConversation([...older.filter((message) => !holdsMessage(shown, message)), ...shown]);
}
