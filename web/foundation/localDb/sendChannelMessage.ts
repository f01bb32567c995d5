// The road of one channel message: a pending copy shown at once, its durable outbox row, the
// immediate post, and the server's echo that settles the copy. The answer to the post and the
// echo may come in either order; either way one copy remains and the outbox row is gone, so a
// lost answer never posts the message twice.

import type { NewMessageEvent } from '../session/socketMessages';
import { useAppStore } from '../store/appStore';
import { channelKey, type ChatMessage, type Identity } from '../model';
import {
  claimInFlight,
  deleteOutboxEntry,
  enqueueOutbox,
  isOutboxEntrySettled,
  releaseInFlight,
  replaceCachedMessageId,
  upsertCachedMessages,
  type OutboxEntry,
  type SendMessagePayload,
} from './localDb';
import { isUnconfirmed, type ReconciledPair } from './messageMerge';
import { nextTemporaryId, sendOutboxEntry } from './outbox';

export interface GifFields {
  gifUrl: string;
  gifFullUrl: string;
  gifWidth: number;
  gifHeight: number;
  gifAltText: string;
}

export interface SendChannelMessageOptions {
  replyToId?: number | null;
  gif?: GifFields;
}

/** The outbox row of a message the server is known to hold is dropped, with its marks. */
async function forgetOutboxEntry(identityPublicKey: string, localId: string): Promise<void> {
  releaseInFlight(identityPublicKey, localId);
  await deleteOutboxEntry(identityPublicKey, localId).catch(() => undefined);
}

export interface PreparedMessage {
  /** The pending copy the list shows until the server's copy replaces it. */
  copy: ChatMessage;
  /** Its outbox row. */
  entry: OutboxEntry;
}

/** The pending copy and outbox row of a new message, under a fresh temporary id. */
export function prepareChannelMessage(
  identity: Identity,
  serverUrl: string,
  channelId: string,
  content: string,
  options: SendChannelMessageOptions = {},
): PreparedMessage {
  const tempId = nextTemporaryId();
  const timestamp = new Date(tempId).toISOString();
  const replyToId = options.replyToId ?? null;
  const copy: ChatMessage = {
    id: tempId,
    content,
    roomId: channelId,
    senderId: identity.publicKey,
    senderName: identity.username,
    timestamp,
    status: 'pending',
    ...(replyToId !== null ? { replyToId } : {}),
    ...(options.gif ? { type: 'gif' as const, ...options.gif } : {}),
  };
  return { copy, entry: outboxEntryFor(serverUrl, copy) };
}

/** The outbox row that posts a local copy (again): same temporary id, text and time. */
export function outboxEntryFor(serverUrl: string, copy: ChatMessage): OutboxEntry {
  const payload: SendMessagePayload = {
    roomId: copy.roomId,
    content: copy.content,
    timestamp: copy.timestamp,
    tempId: copy.id,
    replyToId: copy.replyToId ?? null,
    ...(copy.type === 'gif'
      ? {
          type: 'gif' as const,
          gifUrl: copy.gifUrl,
          gifFullUrl: copy.gifFullUrl,
          gifWidth: copy.gifWidth,
          gifHeight: copy.gifHeight,
          gifAltText: copy.gifAltText,
        }
      : {}),
  };
  return {
    localId: String(copy.id),
    serverUrl,
    channelId: copy.roomId,
    actionType: 'send_message',
    payload,
    attemptCount: 0,
    lastError: null,
    createdAt: copy.timestamp,
  };
}

/** Writes a local copy to the cache; a failure is logged and costs only the copy's durability. */
export async function cacheLocalCopy(identity: Identity, serverUrl: string, copy: ChatMessage): Promise<void> {
  await upsertCachedMessages(identity.publicKey, serverUrl, copy.roomId, [copy]).catch((error: unknown) =>
    console.warn('[localDb] upsertCachedMessages failed', error),
  );
}

/**
 * Queues the entry and posts it at once, holding its in-flight mark meanwhile so that no flush
 * posts it too. Nothing when it was accepted, the failure's text otherwise; an entry a flush is
 * posting right now is left to that flush.
 */
export async function queueAndSend(identity: Identity, entry: OutboxEntry): Promise<string | undefined> {
  const key = identity.publicKey;
  if (!claimInFlight(key, entry.localId)) return undefined;
  try {
    await enqueueOutbox(key, entry).catch(() => undefined);
    return await sendOutboxEntry(identity, entry);
  } finally {
    releaseInFlight(key, entry.localId);
  }
}

/** Shows, stores, queues and posts a message; resolves with its temporary id once the first attempt ended. */
export async function sendChannelMessage(
  identity: Identity,
  serverUrl: string,
  channelId: string,
  content: string,
  options: SendChannelMessageOptions = {},
): Promise<number> {
  const { copy, entry } = prepareChannelMessage(identity, serverUrl, channelId, content, options);
  const listKey = channelKey(serverUrl, channelId);
  const store = useAppStore.getState();
  store.initChannel(listKey);
  store.appendMessage(listKey, copy);
  await cacheLocalCopy(identity, serverUrl, copy);
  await queueAndSend(identity, entry);
  return copy.id;
}

/** The stored form of a pushed message: the event itself, typed by its `messageType`. */
export function messageFromEvent(event: NewMessageEvent): ChatMessage {
  return { ...event, roomId: event.roomId ?? event.channelId, type: event.messageType ?? 'text' } as ChatMessage;
}

/** The event's temporary id as a number, NaN when it has none. */
export function temporaryIdOf(event: NewMessageEvent): number {
  return event.tempId === undefined || event.tempId === null || event.tempId === '' ? NaN : Number(event.tempId);
}

/**
 * What a "NEW_MESSAGE" does to a loaded list: "replace" our own unconfirmed copy named by the
 * event's temporary id; otherwise "hold" it (a list showing the past counts it instead), leave a
 * "known" one alone, or "append" it.
 */
export type IncomingOutcome = 'replace' | 'hold' | 'known' | 'append';

export function classifyIncomingMessage(
  loaded: readonly ChatMessage[],
  record: ChatMessage,
  tempId: number,
  myPublicKey: string,
  hold: boolean,
): IncomingOutcome {
  // A temporary id names a message only together with its sender: another user's id that happens
  // to equal one of ours must neither replace our copy nor cancel our queued message.
  if (record.senderId === myPublicKey && Number.isFinite(tempId)) {
    const copy = findLast(loaded, (m) => m.id === tempId);
    if (copy && isUnconfirmed(copy) && copy.senderId === myPublicKey) return 'replace';
  }
  if (hold) return 'hold';
  return findLast(loaded, (m) => m.id === record.id) ? 'known' : 'append';
}

/** Recent messages are the likely targets of live events, so lists are searched from the end. */
function findLast(list: readonly ChatMessage[], test: (m: ChatMessage) => boolean): ChatMessage | undefined {
  for (let i = list.length - 1; i >= 0; i--) if (test(list[i]!)) return list[i];
  return undefined;
}

export interface ReceiveOptions {
  /** The list shows a stretch of the past: a message that is not our shown copy is not added. */
  hold?: boolean;
}

/**
 * Applies a "NEW_MESSAGE" event to the store at once and reports what it did; `settled` ends when
 * the cache and the outbox have followed. The echo of our own message settles its local copy and
 * its outbox row (also when no copy is shown).
 */
export function receiveChannelMessage(
  identity: Identity,
  serverUrl: string,
  event: NewMessageEvent,
  options: ReceiveOptions = {},
): { outcome: IncomingOutcome; settled: Promise<void> } {
  const key = identity.publicKey;
  const channelId = event.channelId;
  const listKey = channelKey(serverUrl, channelId);
  const record = messageFromEvent(event);
  const tempId = temporaryIdOf(event);
  const loaded = useAppStore.getState().messageCache[listKey]?.messages ?? [];
  const ours = record.senderId === key && Number.isFinite(tempId);
  const forgotten =
    ours && !isOutboxEntrySettled(key, String(tempId)) ? forgetOutboxEntry(key, String(tempId)) : Promise.resolve();

  const outcome = classifyIncomingMessage(loaded, record, tempId, key, options.hold === true);
  let cached: Promise<void> = Promise.resolve();
  if (outcome === 'replace') {
    useAppStore.getState().updateMessage(listKey, tempId, record);
    cached = replaceCachedMessageId(key, serverUrl, channelId, tempId, record).catch((error: unknown) =>
      console.warn('[localDb] replaceCachedMessageId failed', error),
    );
  } else if (outcome === 'append') {
    useAppStore.getState().initChannel(listKey);
    useAppStore.getState().appendMessage(listKey, record);
    cached = upsertCachedMessages(key, serverUrl, channelId, [record]).catch((error: unknown) =>
      console.warn('[localDb] upsertCachedMessages failed', error),
    );
  }
  return { outcome, settled: Promise.all([cached, forgotten]).then(() => undefined) };
}

/** `receiveChannelMessage`, resolved once the cache and the outbox have followed. */
export async function applyIncomingChannelMessage(
  identity: Identity,
  serverUrl: string,
  event: NewMessageEvent,
  options: ReceiveOptions = {},
): Promise<IncomingOutcome> {
  const { outcome, settled } = receiveChannelMessage(identity, serverUrl, event, options);
  await settled;
  return outcome;
}

/** After a history merge: the outbox rows of the copies the server already holds are dropped. */
export async function confirmReconciled(
  identity: Identity,
  _serverUrl: string,
  _channelId: string,
  reconciled: ReconciledPair[],
): Promise<void> {
  await Promise.all(reconciled.map((pair) => forgetOutboxEntry(identity.publicKey, String(pair.oldId))));
}
