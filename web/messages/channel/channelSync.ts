// Keeping one channel's entry of the store in step with the server: the first load (store, local
// cache, history), catch-up after a reconnect, older and newer pages, the return to the present,
// jumps, and settling local copies that lost their outbox row.
//
// Every operation is given the channel it was started for and writes its answer into that
// channel's entry and flags only, so an answer that arrives after the pane moved on can never
// change what another channel shows.

import {
  getCachedMessages,
  isInFlight,
  listOutbox,
  patchCachedMessage,
  replaceCachedMessageId,
  upsertCachedMessages,
} from '../../foundation/localDb/localDb';
import {
  isUnconfirmed,
  mergeServerMessages,
  type MergedMessages,
  type ReconciledPair,
} from '../../foundation/localDb/messageMerge';
import { confirmReconciled } from '../../foundation/localDb/sendChannelMessage';
import { fetchChatHistory, HISTORY_PAGE_SIZE, receivedRows, type HistoryAnswer } from '../../foundation/session/chatHistory';
import { useAppStore } from '../../foundation/store/appStore';
import type { ChatMessage, Identity } from '../../foundation/model';
import {
  messagesById,
  newestConfirmedTime,
  oldestConfirmedTime,
  pageWithoutDeletedText,
  settleOrphans,
  unknownMessages,
  withLocalMessages,
} from './channelList';
import { LOAD_HISTORY_FAILED_TEXT, RETURN_TO_PRESENT_FAILED_TEXT } from './channelTexts';
import { holdCopies, takeHeldCopies } from './heldCopies';
import { trimmedHistory } from './historyWindow';

/** Older pages a jump reads at most before it asks for the stretch around the message. */
export const JUMP_OLDER_PAGES = 3;

/** Forward pages a catch-up reads at most; a server that never gives a short page stops here. */
export const MAX_CATCH_UP_PAGES = 50;

/** The channel an operation belongs to. */
export interface ChannelTarget {
  /** `channelKey(serverUrl, channelId)`. */
  key: string;
  serverUrl: string;
  channelId: string;
  identity: Identity;
}

/** What the pane shows about one channel besides its messages. */
export interface ChannelFlags {
  isLoading: boolean;
  hasMoreHistory: boolean;
  isLoadingOlder: boolean;
  loadError: string | null;
  typingUser: string | null;
}

/** The view the operations report to. */
export interface ChannelPort {
  flags(key: string): ChannelFlags;
  setFlags(key: string, patch: Partial<ChannelFlags>): void;
  /** Sets the pane's failure text. */
  showError(text: string): void;
  /** Channel keys with an older-page or a newer-page request running. */
  readonly guards: { readonly older: Set<string>; readonly newer: Set<string> };
}

const store = () => useAppStore.getState();

function listOf(key: string): ChatMessage[] {
  return store().messageCache[key]?.messages ?? [];
}

function viewingHistory(key: string): boolean {
  return store().messageCache[key]?.viewingHistory === true;
}

/** A page as it may be kept: deleted texts blanked unless the server shows deleted messages. */
function keepable(t: ChannelTarget, page: ChatMessage[]): ChatMessage[] {
  return pageWithoutDeletedText(page, store().cache[t.serverUrl]?.showDeletedMessages === true);
}

async function cacheMessages(t: ChannelTarget, messages: ChatMessage[]): Promise<void> {
  await upsertCachedMessages(t.identity.publicKey, t.serverUrl, t.channelId, messages).catch((error: unknown) =>
    console.warn('[localDb] upsertCachedMessages failed', error),
  );
}

/** Local copies the server's messages replaced: their cached rows and outbox rows follow. */
async function settlePairs(t: ChannelTarget, pairs: ReconciledPair[]): Promise<void> {
  if (pairs.length === 0) return;
  for (const { oldId, confirmed } of pairs) {
    await replaceCachedMessageId(t.identity.publicKey, t.serverUrl, t.channelId, oldId, confirmed).catch(
      (error: unknown) => console.warn('[localDb] replaceCachedMessageId failed', error),
    );
  }
  await confirmReconciled(t.identity, t.serverUrl, t.channelId, pairs).catch(() => undefined);
}

/** Merges server rows into the current list; the number of new messages it added. */
async function mergeRows(t: ChannelTarget, rows: ChatMessage[]): Promise<number> {
  const page = keepable(t, rows);
  const current = listOf(t.key);
  const fresh = unknownMessages(current, page);
  if (fresh.length === 0) return 0;
  const merged = mergeServerMessages(current, page);
  store().replaceChannelMessages(t.key, merged.messages);
  await cacheMessages(t, fresh);
  await settlePairs(t, merged.reconciled);
  return fresh.length;
}

/** Shows a page as the whole list, with the unconfirmed copies it does not confirm after it. */
async function showPage(t: ChannelTarget, page: ChatMessage[], local: ChatMessage[]): Promise<void> {
  const merged: MergedMessages = local.length === 0 ? { messages: page, reconciled: [] } : withLocalMessages(page, local);
  store().setChannelMessages(t.key, merged.messages);
  await cacheMessages(t, page);
  await settlePairs(t, merged.reconciled);
}

/** Forward pages from the newest confirmed message until a short page (one page while showing the past). */
async function catchUp(t: ChannelTarget, port: ChannelPort): Promise<void> {
  port.setFlags(t.key, { isLoading: false, loadError: null });
  const onePage = viewingHistory(t.key);
  for (let round = 0; round < MAX_CATCH_UP_PAGES; round++) {
    const since = newestConfirmedTime(listOf(t.key));
    if (since === null) return;
    let answer: HistoryAnswer;
    try {
      answer = await fetchChatHistory(t.serverUrl, t.channelId, { since });
    } catch {
      return;
    }
    const rows = answer.page ?? [];
    if (rows.length === 0) return;
    const added = await mergeRows(t, rows);
    if (onePage || added === 0 || receivedRows(answer) < HISTORY_PAGE_SIZE) return;
  }
}

/** The newest page, keeping whatever arrived meanwhile. */
async function loadFirstPage(t: ChannelTarget, port: ChannelPort): Promise<void> {
  // Loading also when the list holds only copies still on their way: the history is not there yet.
  port.setFlags(t.key, { isLoading: true, loadError: null });
  const fail = () => {
    port.setFlags(t.key, { loadError: LOAD_HISTORY_FAILED_TEXT });
    port.showError(LOAD_HISTORY_FAILED_TEXT);
  };
  try {
    const answer = await fetchChatHistory(t.serverUrl, t.channelId, null);
    if (!answer.ok) fail();
    else if (answer.page) {
      // The page is in the list once showPage returns its promise; the list shows it while the
      // local cache is still being written, however long that takes.
      const written = showPage(t, keepable(t, answer.page), listOf(t.key));
      port.setFlags(t.key, { isLoading: false });
      await written;
    }
  } catch {
    fail();
  } finally {
    port.setFlags(t.key, { isLoading: false });
  }
}

/** Pending copies without outbox row or running send either met their server copy or failed. */
export async function settlePendingMessages(t: ChannelTarget): Promise<void> {
  if (!listOf(t.key).some(isUnconfirmed)) return;
  const key = t.identity.publicKey;
  let queued = new Set<string>();
  try {
    queued = new Set((await listOutbox(key, t.serverUrl)).map((entry) => entry.localId));
  } catch {
    // Read as an empty outbox.
  }
  const plan = settleOrphans(listOf(t.key), (localId) => queued.has(localId) || isInFlight(key, localId));
  if (!plan) return;
  store().replaceChannelMessages(t.key, plan.messages);
  for (const { oldId, confirmed } of plan.dropped) {
    await replaceCachedMessageId(key, t.serverUrl, t.channelId, oldId, confirmed).catch((error: unknown) =>
      console.warn('[localDb] replaceCachedMessageId failed', error),
    );
  }
  for (const copy of plan.failed) {
    await patchCachedMessage(key, t.serverUrl, t.channelId, copy.id, { status: 'failed' }).catch(() => undefined);
  }
}

/**
 * The history load: a catch-up when the list holds a confirmed message, else the newest page;
 * then the settling of local copies. Never fails.
 */
export async function loadHistory(t: ChannelTarget, port: ChannelPort): Promise<void> {
  if (newestConfirmedTime(listOf(t.key)) !== null) await catchUp(t, port);
  else await loadFirstPage(t, port);
  await settlePendingMessages(t);
}

/**
 * The first load of a channel: the store's messages, else the local cache's, then the history
 * load. A run that is no longer current when its cache read ends drops what it read and stops.
 */
export async function openChannel(t: ChannelTarget, port: ChannelPort, isCurrent: () => boolean): Promise<void> {
  if (listOf(t.key).length === 0) {
    let rows: ChatMessage[] = [];
    try {
      rows = await getCachedMessages(t.identity.publicKey, t.serverUrl, t.channelId);
    } catch (error) {
      console.warn('[localDb] getCachedMessages failed', error);
    }
    if (!isCurrent()) return;
    if (rows.length > 0 && listOf(t.key).length === 0) {
      store().setChannelMessages(t.key, keepable(t, rows));
      port.setFlags(t.key, { isLoading: false });
    }
  }
  await loadHistory(t, port);
}

/** The page before the oldest loaded message. A request without answer fails to the caller. */
export async function fetchOlderMessages(t: ChannelTarget, port: ChannelPort): Promise<void> {
  if (port.guards.older.has(t.key) || !port.flags(t.key).hasMoreHistory) return;
  const before = oldestConfirmedTime(listOf(t.key));
  if (before === null) return;
  port.guards.older.add(t.key);
  port.setFlags(t.key, { isLoadingOlder: true });
  try {
    const answer = await fetchChatHistory(t.serverUrl, t.channelId, { before });
    if (!answer.ok || answer.page === null) return;
    const current = listOf(t.key);
    const fresh = unknownMessages(current, keepable(t, answer.page));
    if (fresh.length === 0) {
      port.setFlags(t.key, { hasMoreHistory: false });
      return;
    }
    store().replaceChannelMessages(t.key, [...fresh, ...current]);
    await cacheMessages(t, fresh);
  } finally {
    port.guards.older.delete(t.key);
    port.setFlags(t.key, { isLoadingOlder: false });
  }
}

/**
 * Lets the oldest loaded pages go once the reader is back at the newest messages (see
 * historyWindow); they come again from the server as older pages. Not while the list shows a
 * stretch of the past, nor while an older page is on its way. True when the list was cut.
 */
export function trimHistory(t: ChannelTarget, port: ChannelPort): boolean {
  if (viewingHistory(t.key) || port.guards.older.has(t.key)) return false;
  const kept = trimmedHistory(listOf(t.key));
  if (kept === null) return false;
  store().replaceChannelMessages(t.key, kept);
  port.setFlags(t.key, { hasMoreHistory: true });
  return true;
}

/** The newest page as the whole list, ending history mode. */
export async function returnToPresent(t: ChannelTarget, port: ChannelPort): Promise<void> {
  let answer: HistoryAnswer;
  try {
    answer = await fetchChatHistory(t.serverUrl, t.channelId, null);
  } catch {
    port.showError(RETURN_TO_PRESENT_FAILED_TEXT);
    return;
  }
  if (!answer.ok) {
    port.showError(RETURN_TO_PRESENT_FAILED_TEXT);
    return;
  }
  if (answer.page === null) return;
  // The viewer's unconfirmed copies come along: those in the list and those held out of view.
  const local = [...listOf(t.key).filter(isUnconfirmed), ...takeHeldCopies(t.key)];
  // Storing the whole entry also ends history mode and zeroes the count of new messages.
  await showPage(t, keepable(t, answer.page), local);
}

/**
 * The page after the newest loaded message, while the list shows the past. A short page means
 * the present is reached: the newest page replaces the list.
 */
export async function fetchNewerMessages(t: ChannelTarget, port: ChannelPort): Promise<void> {
  if (port.guards.newer.has(t.key)) return;
  const since = newestConfirmedTime(listOf(t.key));
  if (since === null) return;
  port.guards.newer.add(t.key);
  try {
    const answer = await fetchChatHistory(t.serverUrl, t.channelId, { since });
    if (!answer.ok || answer.page === null) return;
    if (unknownMessages(listOf(t.key), answer.page).length === 0) return;
    if (receivedRows(answer) < HISTORY_PAGE_SIZE) {
      await returnToPresent(t, port);
      return;
    }
    await mergeRows(t, answer.page);
  } finally {
    port.guards.newer.delete(t.key);
  }
}

/**
 * Brings a message into the list: a few older pages first, then the stretch around it (history
 * mode). True when it is loaded afterwards.
 */
export async function jumpToMessage(t: ChannelTarget, port: ChannelPort, id: number): Promise<boolean> {
  const loaded = () => messagesById(listOf(t.key)).has(id);
  if (loaded()) return true;
  for (let round = 0; round < JUMP_OLDER_PAGES; round++) {
    await fetchOlderMessages(t, port);
    if (loaded()) return true;
    if (!port.flags(t.key).hasMoreHistory) break;
  }
  const answer = await fetchChatHistory(t.serverUrl, t.channelId, { around: id });
  if (!answer.ok || answer.page === null || answer.page.length === 0) return false;
  const page = keepable(t, answer.page);
  holdCopies(t.key, listOf(t.key).filter(isUnconfirmed));
  store().setChannelMessages(t.key, page);
  store().setViewingHistory(t.key, true);
  await cacheMessages(t, page);
  return page.some((m) => m.id === id);
}
