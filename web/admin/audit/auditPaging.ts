// Paging through the audit log, newest first. Pages are asked for by the time of the last entry
// held, including that time: entries sharing it may straddle the page boundary, so a time-only
// cursor that excludes the boundary would skip some of them. The ones already held come back and
// are dropped by id.

import type { AuditEntry, AuditUser } from './auditFormat';

/** A page shorter than this is the last. */
export const AUDIT_PAGE_SIZE = 50;

/** The request path of the first page (no cursor) or of the page before `before`. */
export function auditPagePath(before?: string): string {
  return before === undefined ? '/history' : `/history?before=${encodeURIComponent(before)}&inclusive=true`;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function readUser(value: unknown): AuditUser | null {
  if (!isObject(value) || typeof value.publicKey !== 'string') return null;
  return { publicKey: value.publicKey, username: typeof value.username === 'string' ? value.username : null };
}

/** The entries of a page answer; null when the answer is not an array. Malformed entries are skipped. */
export function readAuditPage(body: unknown): AuditEntry[] | null {
  if (!Array.isArray(body)) return null;
  const entries: AuditEntry[] = [];
  for (const raw of body) {
    if (!isObject(raw)) continue;
    const actor = readUser(raw.actor);
    if (typeof raw.id !== 'string' || typeof raw.activityName !== 'string' || typeof raw.timestamp !== 'string' || !actor) continue;
    entries.push({
      id: raw.id,
      activityName: raw.activityName,
      actor,
      target: readUser(raw.target),
      reason: typeof raw.reason === 'string' ? raw.reason : null,
      metadata: isObject(raw.metadata) ? raw.metadata : null,
      timestamp: raw.timestamp,
    });
  }
  return entries;
}

export interface AuditPages<T = AuditEntry> {
  entries: T[];
  hasMore: boolean;
}

/**
 * The entries after a page arrived: the first page replaces what is held; a later page adds the
 * entries not held yet. More may follow while a page is full and brought something new (a full
 * page of entries already held would only be asked for again).
 */
export function mergeAuditPage<T extends { id: string | number }>(held: readonly T[], page: readonly T[], first: boolean): AuditPages<T> {
  if (first) return { entries: [...page], hasMore: page.length >= AUDIT_PAGE_SIZE };
  const known = new Set(held.map((entry) => entry.id));
  const fresh = page.filter((entry) => {
    if (known.has(entry.id)) return false;
    known.add(entry.id);
    return true;
  });
  return { entries: [...held, ...fresh], hasMore: page.length >= AUDIT_PAGE_SIZE && fresh.length > 0 };
}
