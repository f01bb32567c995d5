// The server actions on one channel message (edit, delete, react), and what the user may do with
// a copy the server refused (send again, drop). Edit and delete answers are read: a refusal is
// reported to the caller rather than taken for success; the change itself arrives as a socket
// event.

import { errorText } from '../../foundation/host/hostBridge';
import {
  deleteCachedMessage,
  deleteOutboxEntry,
  isInFlight,
} from '../../foundation/localDb/localDb';
import { cacheLocalCopy, outboxEntryFor, queueAndSend } from '../../foundation/localDb/sendChannelMessage';
import { authedFetch } from '../../foundation/session/apiClient';
import { useAppStore } from '../../foundation/store/appStore';
import { channelKey, type ChatMessage, type Identity } from '../../foundation/model';
import { path } from '../../foundation/urlPath';
import { DELETE_FAILED_TEXT, EDIT_FAILED_TEXT, NOT_CONFIRMED_TEXT, REACT_FAILED_LOG } from './channelTexts';
import { isConfirmedMessage, isFailedMessage } from './messageStatus';

/** The server's `error` text of a refusal, else the fallback. */
async function refusalText(response: Response, fallback: string): Promise<string> {
  try {
    const body = (await response.json()) as unknown;
    if (body !== null && typeof body === 'object') {
      const detail = (body as Record<string, unknown>).error;
      if (typeof detail === 'string' && detail.trim() !== '') return detail;
    }
  } catch {
    // No JSON body: the fixed text says it.
  }
  return fallback;
}

function loadedMessage(serverUrl: string, channelId: string, id: number): ChatMessage | undefined {
  const list = useAppStore.getState().messageCache[channelKey(serverUrl, channelId)]?.messages ?? [];
  for (let i = list.length - 1; i >= 0; i--) if (list[i]!.id === id) return list[i];
  return undefined;
}

/** Server actions need a message the server knows; a local copy's temporary id names nothing there. */
function requireConfirmed(serverUrl: string, channelId: string, id: number): void {
  const message = loadedMessage(serverUrl, channelId, id);
  if (message && !isConfirmedMessage(message)) throw new Error(NOT_CONFIRMED_TEXT);
}

async function send(serverUrl: string, request: string, init: RequestInit, fallback: string): Promise<void> {
  let response: Response;
  try {
    response = await authedFetch(serverUrl, request, init);
  } catch (error) {
    throw new Error(errorText(error) || fallback);
  }
  if (!response.ok) throw new Error(await refusalText(response, fallback));
}

export async function editChannelMessage(serverUrl: string, channelId: string, id: number, content: string): Promise<void> {
  requireConfirmed(serverUrl, channelId, id);
  await send(
    serverUrl,
    path`/messages/${id}`,
    { method: 'PATCH', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ content }) },
    EDIT_FAILED_TEXT,
  );
}

export async function deleteChannelMessage(serverUrl: string, channelId: string, id: number): Promise<void> {
  requireConfirmed(serverUrl, channelId, id);
  await send(serverUrl, path`/messages/${id}`, { method: 'DELETE' }, DELETE_FAILED_TEXT);
}

/** The server adds the viewer's reaction or takes it back; a refusal is only logged. */
export async function reactToChannelMessage(serverUrl: string, channelId: string, id: number, emoji: string): Promise<void> {
  const message = loadedMessage(serverUrl, channelId, id);
  if (message && !isConfirmedMessage(message)) return;
  const response = await authedFetch(serverUrl, path`/messages/${id}/react`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ emoji }),
  });
  if (!response.ok) console.warn(REACT_FAILED_LOG, id, emoji, response.status);
}

/**
 * Posts a failed copy again under its own temporary id (a new outbox row when the old one was
 * dropped). What is signed is only what the user wrote, for the channel it was written in, at the
 * time of the retry: nothing the server chose comes back signed. Nothing when it was accepted or
 * is being posted already, the failure's text otherwise.
 */
export async function retryFailedMessage(
  identity: Identity,
  serverUrl: string,
  channelId: string,
  id: number,
): Promise<string | undefined> {
  const copy = loadedMessage(serverUrl, channelId, id);
  if (!copy || !isFailedMessage(copy) || copy.senderId !== identity.publicKey) return undefined;
  const again: ChatMessage = { ...copy, roomId: channelId, timestamp: new Date().toISOString() };
  useAppStore.getState().patchMessage(channelKey(serverUrl, channelId), id, { roomId: again.roomId, timestamp: again.timestamp });
  await cacheLocalCopy(identity, serverUrl, again);
  return queueAndSend(identity, outboxEntryFor(serverUrl, again));
}

/** Drops a failed copy from the list, the cache and the outbox; a copy being posted stays. */
export async function discardFailedMessage(
  identity: Identity,
  serverUrl: string,
  channelId: string,
  id: number,
): Promise<void> {
  const key = identity.publicKey;
  const listKey = channelKey(serverUrl, channelId);
  const copy = loadedMessage(serverUrl, channelId, id);
  if (!copy || !isFailedMessage(copy) || isInFlight(key, String(id))) return;
  const store = useAppStore.getState();
  const list = store.messageCache[listKey]?.messages ?? [];
  store.replaceChannelMessages(
    listKey,
    list.filter((m) => m.id !== id),
  );
  await Promise.all([
    deleteOutboxEntry(key, String(id)).catch(() => undefined),
    deleteCachedMessage(key, serverUrl, channelId, id).catch(() => undefined),
  ]);
}
