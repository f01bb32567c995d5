// Before a page posts a channel's queued messages for the first time, it asks the server which of
// them it already holds. A message whose post reached the server but whose answer never came back
// (the program closed, the connection broke) still has its outbox row after a restart; posting it
// blindly would show it twice.

import { fetchChatHistory, HISTORY_PAGE_SIZE, receivedRows } from '../session/chatHistory';
import { useAppStore } from '../store/appStore';
import { channelKey, type ChatMessage, type Identity } from '../model';
import { deleteOutboxEntry, releaseInFlight, replaceCachedMessageId, type OutboxEntry } from './localDb';
import { matchPendingToServer, PAIRING_WINDOW_MS } from './messageMerge';

/** Pages read at most while looking for already-posted messages; a runaway server ends here. */
const MAX_RECONCILE_PAGES = 50;

/** "<identity key>::<server URL>::<channel id>" of the channels reconciled by this page. */
const reconciled = new Set<string>();

function channelMark(identityPublicKey: string, serverUrl: string, channelId: string): string {
  return `${identityPublicKey}::${serverUrl}::${channelId}`;
}

export function isChannelReconciled(identityPublicKey: string, serverUrl: string, channelId: string): boolean {
  return reconciled.has(channelMark(identityPublicKey, serverUrl, channelId));
}

/** The queued message as a pending local copy, the form the pairing rule compares. */
export function copyOfEntry(identity: Identity, entry: OutboxEntry): ChatMessage {
  const { payload } = entry;
  return {
    id: payload.tempId,
    content: payload.content,
    roomId: entry.channelId,
    senderId: identity.publicKey,
    senderName: identity.username,
    timestamp: payload.timestamp,
    status: 'pending',
    ...(payload.replyToId !== null ? { replyToId: payload.replyToId } : {}),
    ...(payload.type === 'gif' ? { type: 'gif' as const, gifUrl: payload.gifUrl } : {}),
  };
}

/** The earliest time a server copy of any of the entries may carry (the pairing window's start). */
export function reconcileSince(entries: readonly OutboxEntry[]): string | null {
  const times = entries.map((e) => Date.parse(e.payload.timestamp)).filter((t) => Number.isFinite(t));
  if (times.length === 0) return null;
  return new Date(Math.min(...times) - PAIRING_WINDOW_MS).toISOString();
}

/**
 * Reads the channel's history from just before its oldest queued message, pairs the queued
 * messages with what the server holds, and drops the outbox rows of the paired ones (their local
 * copies give way to the server's). True when the channel's remaining entries may be posted: the
 * history was read, or the server refuses to show it (a 4xx, which a post would meet too). False
 * when no answer came or the server failed; the next flush asks again.
 */
export async function reconcileChannelOutbox(
  identity: Identity,
  serverUrl: string,
  channelId: string,
  entries: readonly OutboxEntry[],
): Promise<boolean> {
  const key = identity.publicKey;
  const mark = channelMark(key, serverUrl, channelId);
  if (reconciled.has(mark)) return true;
  let since = reconcileSince(entries);
  const server: ChatMessage[] = [];
  try {
    for (let page = 0; since !== null && page < MAX_RECONCILE_PAGES; page++) {
      const answer = await fetchChatHistory(serverUrl, channelId, { since });
      if (!answer.ok) {
        if (answer.status >= 400 && answer.status <= 499) break;
        return false;
      }
      const rows = answer.page ?? [];
      server.push(...rows.filter((m) => m.senderId === key));
      const last = rows.at(-1);
      if (receivedRows(answer) < HISTORY_PAGE_SIZE || !last || last.timestamp === since) break;
      since = last.timestamp;
    }
  } catch {
    return false;
  }

  const copies = entries.map((entry) => copyOfEntry(identity, entry));
  const pairs = matchPendingToServer(copies, server);
  const listKey = channelKey(serverUrl, channelId);
  for (const [oldId, confirmed] of pairs) {
    releaseInFlight(key, String(oldId));
    await deleteOutboxEntry(key, String(oldId)).catch(() => undefined);
    const store = useAppStore.getState();
    const loaded = store.messageCache[listKey]?.messages ?? [];
    if (loaded.some((m) => m.id === oldId)) {
      if (loaded.some((m) => m.id === confirmed.id)) {
        // The server's copy is shown already (an echo or a history load came first).
        store.replaceChannelMessages(
          listKey,
          loaded.filter((m) => m.id !== oldId),
        );
      } else {
        store.updateMessage(listKey, oldId, confirmed);
      }
    }
    await replaceCachedMessageId(key, serverUrl, channelId, oldId, confirmed).catch(() => undefined);
  }
  reconciled.add(mark);
  return true;
}

/** Forgets which channels were reconciled, as a page reload would. */
export function resetOutboxReconcileForTests(): void {
  reconciled.clear();
}
