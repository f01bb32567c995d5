// The road of one channel message: a pending copy shown at once, its durable outbox row, the
// immediate post, and the server's echo that settles the copy. The answer to the post and the
// echo may come in either order; either way one copy remains and the outbox row is gone, so a
// lost answer never posts the message twice.

import type { NewMessageEvent } from '../session/socketMessages';
import { useAppStore } from '../store/appStore';
import { channelKey, type ChatMessage, type Identity } from '../store/types';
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

/** Shows, stores, queues and posts a message; resolves with its temporary id once the first attempt ended. */
export async function sendChannelMessage(
  identity: Identity,
  serverUrl: string,
  channelId: string,
  content: string,
  options: SendChannelMessageOptions = {},
): Promise<number> {
  const key = identity.publicKey;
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
  const listKey = channelKey(serverUrl, channelId);
  const store = useAppStore.getState();
  store.initChannel(listKey);
  store.appendMessage(listKey, copy);
  await upsertCachedMessages(key, serverUrl, channelId, [copy]).catch((error: unknown) =>
    console.warn('[localDb] upsertCachedMessages failed', error),
  );

  const payload: SendMessagePayload = {
    roomId: channelId,
    content,
    timestamp,
    tempId,
    replyToId,
    ...(options.gif ? { type: 'gif' as const, ...options.gif } : {}),
  };
  const entry: OutboxEntry = {
    localId: String(tempId),
    serverUrl,
    channelId,
    actionType: 'send_message',
    payload,
    attemptCount: 0,
    lastError: null,
    createdAt: timestamp,
  };

  claimInFlight(key, entry.localId);
  try {
    await enqueueOutbox(key, entry).catch(() => undefined);
    await sendOutboxEntry(identity, entry);
  } finally {
    releaseInFlight(key, entry.localId);
  }
  return tempId;
}

/** The stored form of a pushed message: the event itself, typed by its `messageType`. */
export function messageFromEvent(event: NewMessageEvent): ChatMessage {
  return { ...event, roomId: event.roomId ?? event.channelId, type: event.messageType ?? 'text' } as ChatMessage;
}

/**
 * Applies a "NEW_MESSAGE" event. The echo of our own message settles its local copy and its
 * outbox row (also when no copy is shown); anything else is added unless already loaded.
 */
export async function applyIncomingChannelMessage(
  identity: Identity,
  serverUrl: string,
  event: NewMessageEvent,
): Promise<void> {
  const key = identity.publicKey;
  const channelId = event.channelId;
  const listKey = channelKey(serverUrl, channelId);
  const record = messageFromEvent(event);
  const tempId = event.tempId === undefined || event.tempId === null ? NaN : Number(event.tempId);
  const loaded = useAppStore.getState().messageCache[listKey]?.messages ?? [];
  // A temporary id names a message only together with its sender: another user's id that happens
  // to equal one of ours must neither replace our copy nor cancel our queued message.
  const ours = record.senderId === identity.publicKey && Number.isFinite(tempId);
  const forgotten =
    ours && !isOutboxEntrySettled(key, String(tempId)) ? forgetOutboxEntry(key, String(tempId)) : Promise.resolve();

  const copy = ours ? loaded.find((m) => m.id === tempId && isUnconfirmed(m)) : undefined;
  if (copy) {
    useAppStore.getState().updateMessage(listKey, tempId, record);
    await replaceCachedMessageId(key, serverUrl, channelId, tempId, record).catch((error: unknown) =>
      console.warn('[localDb] replaceCachedMessageId failed', error),
    );
  } else {
    if (!loaded.some((m) => m.id === record.id)) {
      useAppStore.getState().initChannel(listKey);
      useAppStore.getState().appendMessage(listKey, record);
    }
    await upsertCachedMessages(key, serverUrl, channelId, [record]).catch((error: unknown) =>
      console.warn('[localDb] upsertCachedMessages failed', error),
    );
  }
  await forgotten;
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
