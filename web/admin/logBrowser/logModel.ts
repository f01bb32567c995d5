// The Log Browser's records and the plain rules around them: which lists a scope asks for, how a
// page is asked for, how answers are read, the filter menus' options and the merged "All" list.

import type { AuditEntry } from '../audit/auditFormat';
import { AUDIT_PAGE_SIZE, readAuditPage } from '../audit/auditPaging';

/** A page with at least this many rows may have a successor; a shorter page is the last. */
export const LOG_PAGE_SIZE = AUDIT_PAGE_SIZE;

/** What the lists are narrowed to; an empty text restricts nothing. */
export interface LogScope {
  channelId: string;
  userKey: string;
  filter: string;
}

export const EMPTY_SCOPE: LogScope = { channelId: '', userKey: '', filter: '' };

export interface LogChannelEntry {
  id: string;
  name: string;
  type: string;
  deletedAt?: string;
}

export interface LogUserEntry {
  publicKey: string;
  username?: string;
  status: string;
}

export interface LogMessageEntry {
  id: string | number;
  channelId: string;
  senderId: string;
  content: string;
  timestamp: string;
  deletedAt?: string;
  editedAt?: string;
}

export interface LogMediaEntry {
  id: string | number;
  url: string;
  mimeType: string;
  sizeBytes: number;
  uploaderKey: string;
  createdAt: string;
}

export type LogQuery = Record<string, string>;

/** A paged list: where it is read, how its answer is read and which field is its time. */
export interface LogList<T> {
  path: string;
  read(body: unknown): T[] | null;
  cursor(row: T): string;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const optionalText = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined);
const isId = (value: unknown): value is string | number => typeof value === 'string' || (typeof value === 'number' && Number.isFinite(value));

/** The rows of an answer that have the needed fields; null when the answer is not an array. */
function readRows<T>(body: unknown, read: (raw: Record<string, unknown>) => T | null): T[] | null {
  if (!Array.isArray(body)) return null;
  const rows: T[] = [];
  for (const raw of body) {
    const row = isObject(raw) ? read(raw) : null;
    if (row) rows.push(row);
  }
  return rows;
}

export function readMessages(body: unknown): LogMessageEntry[] | null {
  return readRows(body, (raw) => {
    if (!isId(raw.id) || typeof raw.channelId !== 'string' || typeof raw.senderId !== 'string' || typeof raw.content !== 'string' || typeof raw.timestamp !== 'string') return null;
    const deletedAt = optionalText(raw.deletedAt);
    const editedAt = optionalText(raw.editedAt);
    return {
      id: raw.id,
      channelId: raw.channelId,
      senderId: raw.senderId,
      content: raw.content,
      timestamp: raw.timestamp,
      ...(deletedAt ? { deletedAt } : {}),
      ...(editedAt ? { editedAt } : {}),
    };
  });
}

export function readMedia(body: unknown): LogMediaEntry[] | null {
  return readRows(body, (raw) => {
    if (!isId(raw.id) || typeof raw.url !== 'string' || typeof raw.uploaderKey !== 'string' || typeof raw.createdAt !== 'string') return null;
    const size = typeof raw.sizeBytes === 'number' && Number.isFinite(raw.sizeBytes) && raw.sizeBytes >= 0 ? Math.floor(raw.sizeBytes) : 0;
    return { id: raw.id, url: raw.url, mimeType: typeof raw.mimeType === 'string' ? raw.mimeType : '', sizeBytes: size, uploaderKey: raw.uploaderKey, createdAt: raw.createdAt };
  });
}

export function readChannels(body: unknown): LogChannelEntry[] {
  return (
    readRows(body, (raw) => {
      if (typeof raw.id !== 'string' || typeof raw.name !== 'string') return null;
      const deletedAt = optionalText(raw.deletedAt);
      return { id: raw.id, name: raw.name, type: typeof raw.type === 'string' ? raw.type : 'text', ...(deletedAt ? { deletedAt } : {}) };
    }) ?? []
  );
}

export function readUsers(body: unknown): LogUserEntry[] {
  return (
    readRows(body, (raw) => {
      if (typeof raw.publicKey !== 'string') return null;
      const username = optionalText(raw.username);
      return { publicKey: raw.publicKey, status: typeof raw.status === 'string' ? raw.status : 'offline', ...(username ? { username } : {}) };
    }) ?? []
  );
}

export const HISTORY_LIST: LogList<AuditEntry> = { path: '/log-browser/history', read: readAuditPage, cursor: (row) => row.timestamp };
export const MESSAGES_LIST: LogList<LogMessageEntry> = { path: '/log-browser/messages', read: readMessages, cursor: (row) => row.timestamp };
export const MEDIA_LIST: LogList<LogMediaEntry> = { path: '/log-browser/media', read: readMedia, cursor: (row) => row.createdAt };

export const historyQuery = (scope: LogScope): LogQuery => ({ actorPublicKey: scope.userKey, filter: scope.filter });
export const messagesQuery = (scope: LogScope): LogQuery => ({ channelId: scope.channelId, senderId: scope.userKey, filter: scope.filter });
export const mediaQuery = (scope: LogScope): LogQuery => ({ uploaderKey: scope.userKey, filter: scope.filter });

/**
 * The request path of a page: the non-empty query parameters, URL-encoded. A later page is asked
 * for by the time of the last row held, that time included: rows sharing it may straddle the page
 * boundary, and a cursor that left the time out would skip them. Rows already held come back and
 * are dropped by id.
 */
export function logPagePath(path: string, query: LogQuery, before?: string): string {
  const parts = Object.entries(query)
    .filter(([, value]) => value !== '')
    .map(([key, value]) => `${encodeURIComponent(key)}=${encodeURIComponent(value)}`);
  if (before !== undefined) parts.push(`before=${encodeURIComponent(before)}`, 'inclusive=true');
  return parts.length === 0 ? path : `${path}?${parts.join('&')}`;
}

/** Below 1024 "<n> B", below 1 MiB "<n> KB", else "<n> MB", with one decimal. */
export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

export const shortKey = (key: string, n: number): string => `${key.slice(0, n)}…`;

/** The last segment of a file's address. */
export function fileName(url: string): string {
  const segments = url.split('/').filter((s) => s !== '');
  return segments[segments.length - 1] ?? url;
}

export interface MenuOption {
  value: string;
  label: string;
}

export function channelOptions(channels: readonly LogChannelEntry[]): MenuOption[] {
  return [
    { value: '', label: 'All channels' },
    ...channels.map((c) => ({
      value: c.id,
      label: `${c.type === 'voice' ? '🔊' : '#'}${c.name}${c.deletedAt ? ' (deleted)' : ''} — ${c.id}`,
    })),
  ];
}

export function userOptions(users: readonly LogUserEntry[]): MenuOption[] {
  return [
    { value: '', label: 'All users' },
    ...users.map((u) => ({
      value: u.publicKey,
      label: `${u.username ?? u.publicKey.slice(0, 8)} (${u.status}) — ${shortKey(u.publicKey, 12)}`,
    })),
  ];
}

export const scopeIsEmpty = (scope: LogScope): boolean => scope.channelId === '' && scope.userKey === '' && scope.filter === '';

export type AllRow =
  | { kind: 'activity'; time: string; entry: AuditEntry }
  | { kind: 'message'; time: string; entry: LogMessageEntry }
  | { kind: 'file'; time: string; entry: LogMediaEntry };

const timeOf = (iso: string): number => {
  const ms = Date.parse(iso);
  return Number.isFinite(ms) ? ms : 0;
};

/** One list, newest first; rows of the same time keep the order history, messages, files. */
export function mergeAllRows(history: readonly AuditEntry[], messages: readonly LogMessageEntry[], media: readonly LogMediaEntry[]): AllRow[] {
  const rows: AllRow[] = [
    ...history.map((entry): AllRow => ({ kind: 'activity', time: entry.timestamp, entry })),
    ...messages.map((entry): AllRow => ({ kind: 'message', time: entry.timestamp, entry })),
    ...media.map((entry): AllRow => ({ kind: 'file', time: entry.createdAt, entry })),
  ];
  // Array sort is stable, so equal times keep the order above.
  return rows.sort((a, b) => timeOf(b.time) - timeOf(a.time));
}

/** Whether GET /me/permissions admits the viewer to the Log Browser of that server. */
export function admitsLogBrowser(body: unknown): boolean {
  if (!isObject(body)) return false;
  if (body.role === 'owner') return true;
  return Array.isArray(body.permissions) && body.permissions.includes('access_log_browser');
}
