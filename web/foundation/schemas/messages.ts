// Channel messages as the server sends them (GET "/chat-history", the answer of POST "/messages",
// "NEW_MESSAGE"). A message that fits is kept as sent, but for a local state it claims; its
// optional parts of the wrong kind are left out, and a message without its id, text, sender or
// time is dropped.

import * as v from 'valibot';
import { STORE_LIMITS } from '../store/limits';
import type { ChatMessage } from '../model';
import { finiteNumber, fittingList, keepFitting, looseRecord, repairable, wellFormedText, withoutUndefined } from './boundary';

export const reactionSchema = looseRecord({
  emoji: v.pipe(v.string(), v.minLength(1)),
  count: finiteNumber,
  users: fittingList(wellFormedText, 'a reaction\'s users'),
});

export const replyTargetSchema = looseRecord({
  id: finiteNumber,
  senderId: repairable(wellFormedText),
  senderName: repairable(v.string()),
  content: repairable(v.string()),
});

/** The fields every channel message shares, whichever road it came by. */
export const messageFields = {
  id: finiteNumber,
  content: v.string(),
  roomId: repairable(v.string()),
  senderId: wellFormedText,
  senderName: v.string(),
  timestamp: v.string(),
  deletedAt: repairable(v.string()),
  editedAt: repairable(v.string()),
  reactions: repairable(
    v.pipe(
      v.array(v.unknown()),
      v.transform((list) => list.slice(0, STORE_LIMITS.reactionsPerMessage)),
      fittingList(reactionSchema, 'a message\'s reactions'),
    ),
  ),
  gifUrl: repairable(v.string()),
  gifFullUrl: repairable(v.string()),
  gifWidth: repairable(finiteNumber),
  gifHeight: repairable(finiteNumber),
  gifAltText: repairable(v.string()),
  replyToId: repairable(finiteNumber),
  replyTo: repairable(v.pipe(replyTargetSchema, v.transform(withoutUndefined))),
};

/**
 * The message without `status`. Pending and failed are the client's own marks on the copies in
 * its outbox; a server's message claiming one would pass for the user's unsent copy, with
 * "Retry" signing and posting whatever text the server put in it.
 */
export function withoutLocalState<T extends object>(message: T): T {
  if (!Object.hasOwn(message, 'status')) return message;
  const { status: _local, ...rest } = message as T & { status?: unknown };
  return rest as T;
}

/** A channel message as a server sends it: never in a local state. */
export const chatMessageSchema = v.pipe(
  looseRecord({
    ...messageFields,
    type: repairable(v.picklist(['text', 'gif'])),
  }),
  v.transform((message) => withoutLocalState(withoutUndefined(message)) as ChatMessage),
);

/** A message row of the local cache, which also keeps the client's own copies with their state. */
export const cachedMessageSchema = v.pipe(
  looseRecord({
    ...messageFields,
    type: repairable(v.picklist(['text', 'gif'])),
    status: repairable(v.picklist(['pending', 'failed'])),
  }),
  v.transform((message) => withoutUndefined(message) as ChatMessage),
);

/** The messages of a history page that fit; null when the page is not a list. */
export function messagesFromAnswer(answer: unknown, where: string): ChatMessage[] | null {
  return keepFitting(chatMessageSchema, answer, where);
}
