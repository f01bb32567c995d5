// Turns the friend lists of every joined server into one record per friend. Each server only
// knows the friendships made on it, so the same person may appear several times with different
// friendship times and, if a server lies or is stale, different encryption keys.

import type { FriendAnswer } from '../session/endpoints';
import type { Friend } from '../model';

/** One server's friend list as it arrived; null when the request failed. */
export interface ServerFriendList {
  serverUrl: string;
  /** Read through `friendRowsOf`: an answer of another shape counts as a failed request. */
  rows: unknown;
}

/** More rows than this from one server are not read: nobody has that many friends on one server. */
export const MAX_FRIEND_ROWS_PER_SERVER = 2_000;

/** A friend row together with the server that returned it. */
export interface FriendRow extends FriendAnswer {
  serverUrl: string;
}

/** The encryption key to store and whether servers disagree about it. */
export interface KeyChoice {
  encryptionPublicKey: string;
  crossServerKeyMismatch: boolean;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The usable rows of a "/friends" answer, or null when the answer is not a list. A row without a
 * public key or friendship time is skipped; other fields of the wrong kind read as missing.
 */
export function friendRowsOf(answer: unknown): FriendAnswer[] | null {
  if (!Array.isArray(answer)) return null;
  const rows: FriendAnswer[] = [];
  for (const item of answer.slice(0, MAX_FRIEND_ROWS_PER_SERVER)) {
    if (!isRecord(item)) continue;
    const { publicKey, username, pfp, encryptionPublicKey, since } = item;
    if (typeof publicKey !== 'string' || publicKey === '' || typeof since !== 'string') continue;
    rows.push({
      publicKey,
      username: typeof username === 'string' ? username : '',
      pfp: typeof pfp === 'string' ? pfp : null,
      encryptionPublicKey: typeof encryptionPublicKey === 'string' && encryptionPublicKey !== '' ? encryptionPublicKey : null,
      since,
    });
  }
  return rows;
}

/** Rows grouped by the friend's public key, in first-seen order, each group in the lists' order. */
export function groupFriendRows(lists: readonly ServerFriendList[]): Map<string, FriendRow[]> {
  const groups = new Map<string, FriendRow[]>();
  for (const { serverUrl, rows } of lists) {
    for (const row of friendRowsOf(rows) ?? []) {
      const group = groups.get(row.publicKey);
      const tagged = { ...row, serverUrl };
      if (group) group.push(tagged);
      else groups.set(row.publicKey, [tagged]);
    }
  }
  return groups;
}

function compareTimes(a: string, b: string): number {
  const ta = Date.parse(a);
  const tb = Date.parse(b);
  // Servers send ISO 8601, but written with different precision or offsets; compare instants
  // when both parse and fall back to the text otherwise.
  if (!Number.isNaN(ta) && !Number.isNaN(tb)) return ta - tb;
  return a < b ? -1 : a > b ? 1 : 0;
}

/** The row of the oldest friendship; on equal times the alphabetically first server URL. */
export function chooseRelayRow(rows: readonly FriendRow[]): FriendRow {
  if (rows.length === 0) throw new Error('chooseRelayRow needs at least one row');
  return rows.reduce((best, row) => {
    const byTime = compareTimes(row.since, best.since);
    if (byTime < 0) return row;
    if (byTime === 0 && row.serverUrl < best.serverUrl) return row;
    return best;
  });
}

/** The distinct non-empty encryption keys the rows carry. */
function reportedKeys(rows: readonly FriendAnswer[]): Set<string> {
  const keys = new Set<string>();
  for (const row of rows) {
    if (row.encryptionPublicKey) keys.add(row.encryptionPublicKey);
  }
  return keys;
}

/**
 * The key to store for a friend when a server reports `incomingKey`. A key we already know is
 * never swapped silently for another one: the stored key stays and the disagreement is flagged,
 * so the user can check the safety number. A server that reports no key does not contradict
 * the stored one.
 */
export function keepKnownKey(storedKey: string | undefined, incomingKey: string | null | undefined): KeyChoice {
  const incoming = incomingKey ?? '';
  if (storedKey && incoming !== storedKey) {
    return { encryptionPublicKey: storedKey, crossServerKeyMismatch: incoming !== '' };
  }
  return { encryptionPublicKey: incoming, crossServerKeyMismatch: false };
}

/**
 * A friend we already hold a key for. Servers only vouch for their own friendship: one that lists
 * the friend with another key is flagged as a mismatch but can neither replace the key nor take
 * over as the relay. The relay moves only to the oldest friendship whose server confirms the key;
 * when none does, the stored relay stays and its own row (if any) refreshes the name and picture.
 */
function mergeKnownFriend(known: Friend, rows: readonly FriendRow[]): Friend {
  const storedKey = known.encryptionPublicKey;
  const confirming = rows.filter((row) => row.encryptionPublicKey === storedKey);
  const relayRow =
    confirming.length > 0 ? chooseRelayRow(confirming) : rows.find((row) => row.serverUrl === known.relayServerUrl);
  const disputed = rows.some((row) => row.encryptionPublicKey && row.encryptionPublicKey !== storedKey);
  return {
    publicKey: known.publicKey,
    username: relayRow?.username ?? known.username,
    pfp: relayRow ? relayRow.pfp : known.pfp,
    relayServerUrl: relayRow?.serverUrl ?? known.relayServerUrl,
    since: relayRow?.since ?? known.since,
    encryptionPublicKey: storedKey,
    safetyNumberVerified: false,
    crossServerKeyMismatch: disputed,
  };
}

/**
 * The records to store (with the store's `addFriend`) after loading every server's friend list.
 * `lists` is in saved-server order. Friends whose stored relay server failed to answer are left
 * out, so their stored record stays as it is; friends no server listed are left out as well.
 */
export function mergeFriendLists(lists: readonly ServerFriendList[], stored: readonly Friend[]): Friend[] {
  const failed = new Set(lists.filter((list) => friendRowsOf(list.rows) === null).map((list) => list.serverUrl));
  const storedByKey = new Map(stored.map((friend) => [friend.publicKey, friend]));
  const merged: Friend[] = [];

  for (const [publicKey, rows] of groupFriendRows(lists)) {
    const known = storedByKey.get(publicKey);
    if (known && failed.has(known.relayServerUrl)) continue;
    if (known?.encryptionPublicKey) {
      merged.push(mergeKnownFriend(known, rows));
      continue;
    }

    const chosen = chooseRelayRow(rows);
    merged.push({
      publicKey: chosen.publicKey,
      username: chosen.username,
      pfp: chosen.pfp,
      relayServerUrl: chosen.serverUrl,
      since: chosen.since,
      safetyNumberVerified: false,
      encryptionPublicKey: chosen.encryptionPublicKey ?? '',
      crossServerKeyMismatch: reportedKeys(rows).size > 1,
    });
  }
  return merged;
}
