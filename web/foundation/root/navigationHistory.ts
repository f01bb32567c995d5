// The back/forward history of visited channels. A step to another server has to wait for that
// server's channels before its channel can be shown; while it waits, the visits the wait causes
// are not new history.

export interface HistoryEntry {
  server: string | null;
  channel: string | null;
}

export interface NavigationHistory {
  entries: readonly HistoryEntry[];
  index: number;
  /** The server a history step waits for, or null. */
  pendingServer: string | null;
}

/** The longest a step waits for its server's channels. */
export const PENDING_STEP_MS = 5000;

export function startHistory(server: string | null, channel: string | null): NavigationHistory {
  return { entries: [{ server, channel }], index: 0, pendingServer: null };
}

function sameEntry(a: HistoryEntry, b: HistoryEntry): boolean {
  return a.server === b.server && a.channel === b.channel;
}

/**
 * The history after the active server or channel changed to `visit`; the same object when
 * nothing is recorded. `channelListKnownEmpty` says the visited server answered with no channels,
 * which also ends a step that waits for it.
 */
export function recordVisit(
  history: NavigationHistory,
  visit: HistoryEntry,
  channelListKnownEmpty: boolean,
): NavigationHistory {
  if (history.pendingServer !== null && history.pendingServer === visit.server) {
    const ends = visit.channel !== null || channelListKnownEmpty;
    return ends ? { ...history, pendingServer: null } : history;
  }
  const current = history.entries[history.index];
  if (current && sameEntry(current, visit)) return history;

  const kept = history.entries.slice(0, history.index + 1);
  if (current && current.server === visit.server && current.channel === null && visit.channel !== null) {
    // The server was shown before its channels arrived: its first channel completes that visit
    // rather than being a step of its own.
    kept[kept.length - 1] = visit;
    return { ...history, entries: kept };
  }
  return { ...history, entries: [...kept, visit], index: kept.length };
}

export function canGoBack(history: NavigationHistory): boolean {
  return history.index > 0;
}

export function canGoForward(history: NavigationHistory): boolean {
  return history.index < history.entries.length - 1;
}

export interface HistoryStep {
  history: NavigationHistory;
  /** The entry to show. */
  entry: HistoryEntry;
  /** The step waits for the entry's server's channels. */
  pending: boolean;
}

/**
 * A step back (-1) or forward (+1); null at the end of the list. `loadedChannelIds` gives the
 * channels the store already holds for a server.
 *
 * A step to a channel of another server also waits, even when that server's channels are
 * loaded: the server and the channel become current in separate updates, and the visit in
 * between (the server with its first channel) must not become history.
 */
export function stepHistory(
  history: NavigationHistory,
  delta: -1 | 1,
  activeServer: string | null,
  loadedChannelIds: (server: string) => readonly string[],
): HistoryStep | null {
  const index = history.index + delta;
  const entry = history.entries[index];
  if (index < 0 || !entry) return null;
  const pending =
    entry.server !== null &&
    entry.channel !== null &&
    (entry.server !== activeServer || !loadedChannelIds(entry.server).includes(entry.channel));
  return {
    history: { ...history, index, pendingServer: pending ? entry.server : null },
    entry,
    pending,
  };
}

/** Ends a waiting step, if it still waits for `server`. */
export function endPendingStep(history: NavigationHistory, server: string): NavigationHistory {
  return history.pendingServer === server ? { ...history, pendingServer: null } : history;
}
