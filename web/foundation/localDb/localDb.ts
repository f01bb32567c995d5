// The identity's own SQLite database, kept by the host: a cache of channel messages for an
// instant first paint, and the outbox of channel messages the server has not accepted yet.
// The host only runs SQL; the schema and every statement live here. Outside the desktop
// program there is no database: writes do nothing and reads answer empty lists.

import { invokeHost, isDesktopHost } from '../host/hostBridge';
import { fit, reportDropped } from '../schemas/boundary';
import { cachedMessageSchema } from '../schemas/messages';
import type { ChatMessage, Reaction, ReplyTarget } from '../model';

/** Bumped whenever the tables change shape; an older database is emptied and rebuilt. */
export const SCHEMA_VERSION = 2;

export const SCHEMA_SQL = `CREATE TABLE IF NOT EXISTS cached_messages (
  server_url TEXT NOT NULL,
  channel_id TEXT NOT NULL,
  id INTEGER NOT NULL,
  content TEXT NOT NULL,
  sender_id TEXT NOT NULL,
  sender_name TEXT NOT NULL,
  timestamp TEXT NOT NULL,
  deleted_at TEXT,
  edited_at TEXT,
  reactions_json TEXT,
  type TEXT,
  gif_json TEXT,
  reply_to_id INTEGER,
  reply_to_json TEXT,
  status TEXT,
  PRIMARY KEY (server_url, channel_id, id)
);
CREATE TABLE IF NOT EXISTS outbox (
  local_id TEXT PRIMARY KEY,
  server_url TEXT NOT NULL,
  channel_id TEXT NOT NULL,
  action_type TEXT NOT NULL,
  payload_json TEXT NOT NULL,
  attempt_count INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  created_at TEXT NOT NULL
);
PRAGMA user_version = ${SCHEMA_VERSION};`;

export const DROP_TABLES_SQL = 'DROP TABLE IF EXISTS cached_messages; DROP TABLE IF EXISTS outbox;';
export const USER_VERSION_SQL = 'PRAGMA user_version';

/** The newest rows of a channel, newest first; read back in reverse for an oldest-first list. */
export const SELECT_CACHED_SQL =
  'SELECT * FROM cached_messages WHERE server_url = ? AND channel_id = ? ORDER BY timestamp DESC LIMIT ?';

/**
 * How many cached rows a channel opens with: enough to fill the first screens at once, while a
 * channel that has cached thousands of rows is not read and drawn whole; older rows come from
 * the server's history as the user scrolls up.
 */
export const CACHED_MESSAGES_LIMIT = 200;
export const UPSERT_CACHED_SQL =
  'INSERT OR REPLACE INTO cached_messages (server_url, channel_id, id, content, sender_id, sender_name, ' +
  'timestamp, deleted_at, edited_at, reactions_json, type, gif_json, reply_to_id, reply_to_json, status) ' +
  'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)';
export const DELETE_CACHED_SQL = 'DELETE FROM cached_messages WHERE server_url = ? AND channel_id = ? AND id = ?';
export const ENQUEUE_OUTBOX_SQL =
  'INSERT OR REPLACE INTO outbox (local_id, server_url, channel_id, action_type, payload_json, ' +
  'attempt_count, last_error, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)';
export const SELECT_OUTBOX_SQL = 'SELECT * FROM outbox WHERE server_url = ? ORDER BY created_at ASC';
export const DELETE_OUTBOX_SQL = 'DELETE FROM outbox WHERE local_id = ?';
export const RECORD_OUTBOX_FAILURE_SQL =
  'UPDATE outbox SET attempt_count = attempt_count + 1, last_error = ? WHERE local_id = ?';

/** A value the host binds to one `?`. */
export type SqlValue = string | number | null;

/** A row as the host answers it: column name to value. */
export type SqlRow = Record<string, unknown>;

export interface CachedMessageRow {
  server_url: string;
  channel_id: string;
  id: number;
  content: string;
  sender_id: string;
  sender_name: string;
  timestamp: string;
  deleted_at: string | null;
  edited_at: string | null;
  reactions_json: string | null;
  type: string | null;
  gif_json: string | null;
  reply_to_id: number | null;
  reply_to_json: string | null;
  status: string | null;
}

/** What a channel logic writes to have a queued message posted. */
export interface SendMessagePayload {
  /** The channel id. */
  roomId: string;
  content: string;
  /** ISO 8601. */
  timestamp: string;
  /** Milliseconds at sending; the local copy's id. */
  tempId: number;
  replyToId: number | null;
  type?: 'gif';
  gifUrl?: string;
  gifFullUrl?: string;
  gifWidth?: number;
  gifHeight?: number;
  gifAltText?: string;
}

export interface OutboxEntry {
  /** The message's temporary id as decimal text. */
  localId: string;
  serverUrl: string;
  channelId: string;
  actionType: 'send_message';
  payload: SendMessagePayload;
  /** Failed attempts that kept the row. */
  attemptCount: number;
  lastError: string | null;
  /** The message's ISO 8601 timestamp. */
  createdAt: string;
}

/** The cached fields a live change may touch; a key present with no value writes NULL. */
export interface CachedMessagePatch {
  status?: ChatMessage['status'] | null;
  deletedAt?: string | null;
  editedAt?: string | null;
  content?: string | null;
  reactions?: Reaction[] | null;
}

export interface SqlStatement {
  sql: string;
  params: SqlValue[];
}

// ---------------------------------------------------------------------------------------------
// Row mapping

const GIF_FIELDS = ['gifUrl', 'gifFullUrl', 'gifWidth', 'gifHeight', 'gifAltText'] as const;

function nullable<T>(value: T | undefined | null): T | null {
  return value === undefined ? null : value;
}

function parseJson(text: unknown): unknown {
  if (typeof text !== 'string') return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    // A damaged column only costs that field; the rest of the message still paints.
    return undefined;
  }
}

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : value === null || value === undefined ? null : String(value);
}

export function messageToRow(serverUrl: string, channelId: string, message: ChatMessage): CachedMessageRow {
  const hasGif = message.gifUrl != null || message.gifFullUrl != null || message.gifAltText != null;
  return {
    server_url: serverUrl,
    channel_id: channelId,
    id: message.id,
    content: message.content,
    sender_id: message.senderId,
    sender_name: message.senderName ?? '',
    timestamp: message.timestamp,
    deleted_at: nullable(message.deletedAt),
    edited_at: nullable(message.editedAt),
    reactions_json: message.reactions === undefined ? null : JSON.stringify(message.reactions),
    type: nullable(message.type),
    gif_json: hasGif
      ? JSON.stringify({
          gifUrl: message.gifUrl,
          gifFullUrl: message.gifFullUrl,
          gifWidth: message.gifWidth,
          gifHeight: message.gifHeight,
          gifAltText: message.gifAltText,
        })
      : null,
    reply_to_id: nullable(message.replyToId),
    reply_to_json: message.replyTo === undefined ? null : JSON.stringify(message.replyTo),
    status: nullable(message.status),
  };
}

/** The fifteen values of one cached row, in the column order of the upsert. */
export function rowParams(row: CachedMessageRow): SqlValue[] {
  return [
    row.server_url,
    row.channel_id,
    row.id,
    row.content,
    row.sender_id,
    row.sender_name,
    row.timestamp,
    row.deleted_at,
    row.edited_at,
    row.reactions_json,
    row.type,
    row.gif_json,
    row.reply_to_id,
    row.reply_to_json,
    row.status,
  ];
}

export function rowToMessage(row: SqlRow): ChatMessage {
  const message: ChatMessage = {
    id: Number(row.id),
    content: textOrNull(row.content) ?? '',
    roomId: textOrNull(row.channel_id) ?? '',
    senderId: textOrNull(row.sender_id) ?? '',
    senderName: textOrNull(row.sender_name) ?? '',
    timestamp: textOrNull(row.timestamp) ?? '',
  };
  if (row.deleted_at !== null && row.deleted_at !== undefined) message.deletedAt = String(row.deleted_at);
  if (row.edited_at !== null && row.edited_at !== undefined) message.editedAt = String(row.edited_at);
  if (row.type !== null && row.type !== undefined) message.type = String(row.type) as ChatMessage['type'];
  if (row.reply_to_id !== null && row.reply_to_id !== undefined) message.replyToId = Number(row.reply_to_id);
  if (row.status !== null && row.status !== undefined) message.status = String(row.status) as ChatMessage['status'];

  const reactions = parseJson(row.reactions_json);
  if (Array.isArray(reactions)) message.reactions = reactions as Reaction[];
  const replyTo = parseJson(row.reply_to_json);
  if (replyTo !== null && typeof replyTo === 'object') message.replyTo = replyTo as ReplyTarget;
  const gif = parseJson(row.gif_json);
  if (gif !== null && typeof gif === 'object') {
    const fields = gif as Record<string, unknown>;
    for (const name of GIF_FIELDS) {
      const value = fields[name];
      if (value !== undefined && value !== null) (message as unknown as Record<string, unknown>)[name] = value;
    }
  }
  return message;
}

export function rowToOutboxEntry(row: SqlRow): OutboxEntry {
  return {
    localId: String(row.local_id),
    serverUrl: String(row.server_url),
    channelId: String(row.channel_id),
    actionType: String(row.action_type) as OutboxEntry['actionType'],
    payload: JSON.parse(String(row.payload_json)) as SendMessagePayload,
    attemptCount: Number(row.attempt_count ?? 0),
    lastError: row.last_error === null || row.last_error === undefined ? null : String(row.last_error),
    createdAt: String(row.created_at),
  };
}

/** The outbox row's values for a fresh entry: no attempts, no error. */
export function outboxParams(entry: OutboxEntry): SqlValue[] {
  return [
    entry.localId,
    entry.serverUrl,
    entry.channelId,
    entry.actionType,
    JSON.stringify(entry.payload),
    0,
    null,
    entry.createdAt,
  ];
}

/** The one UPDATE for a patch, or null when the patch names none of the patchable fields. */
export function buildCachedMessagePatch(
  serverUrl: string,
  channelId: string,
  id: number,
  patch: CachedMessagePatch,
): SqlStatement | null {
  const assignments: string[] = [];
  const params: SqlValue[] = [];
  const has = (key: keyof CachedMessagePatch) => Object.prototype.hasOwnProperty.call(patch, key);
  if (has('status')) {
    assignments.push('status = ?');
    params.push(nullable(patch.status));
  }
  if (has('deletedAt')) {
    assignments.push('deleted_at = ?');
    params.push(nullable(patch.deletedAt));
  }
  if (has('editedAt')) {
    assignments.push('edited_at = ?');
    params.push(nullable(patch.editedAt));
  }
  if (has('content')) {
    assignments.push('content = ?');
    params.push(nullable(patch.content));
  }
  if (has('reactions')) {
    assignments.push('reactions_json = ?');
    params.push(patch.reactions === undefined || patch.reactions === null ? null : JSON.stringify(patch.reactions));
  }
  if (assignments.length === 0) return null;
  return {
    sql: `UPDATE cached_messages SET ${assignments.join(', ')} WHERE server_url = ? AND channel_id = ? AND id = ?`,
    params: [...params, serverUrl, channelId, id],
  };
}

// ---------------------------------------------------------------------------------------------
// Host commands

function exec(identityPublicKey: string, sql: string): Promise<unknown> {
  return invokeHost('local_db_exec', { identityPublicKey, sql });
}

function run(identityPublicKey: string, sql: string, params: SqlValue[]): Promise<unknown> {
  return invokeHost('local_db_run', { identityPublicKey, sql, paramsJson: JSON.stringify(params) });
}

async function query(identityPublicKey: string, sql: string, params: SqlValue[]): Promise<SqlRow[]> {
  const rows = await invokeHost('local_db_query', { identityPublicKey, sql, paramsJson: JSON.stringify(params) });
  return Array.isArray(rows) ? (rows as SqlRow[]) : [];
}

// ---------------------------------------------------------------------------------------------
// Schema

const schemaTasks = new Map<string, Promise<void>>();

async function prepareSchema(identityPublicKey: string): Promise<void> {
  const rows = await query(identityPublicKey, USER_VERSION_SQL, []);
  const version = Number(rows[0]?.user_version ?? 0);
  if (version !== SCHEMA_VERSION) await exec(identityPublicKey, DROP_TABLES_SQL);
  await exec(identityPublicKey, SCHEMA_SQL);
}

/** Prepares the identity's schema once per page; a failed attempt is forgotten so the next call retries. */
export function ensureLocalDbSchema(identityPublicKey: string): Promise<void> {
  if (!isDesktopHost) return Promise.resolve();
  let task = schemaTasks.get(identityPublicKey);
  if (!task) {
    task = prepareSchema(identityPublicKey);
    schemaTasks.set(identityPublicKey, task);
    const started = task;
    started.catch(() => {
      if (schemaTasks.get(identityPublicKey) === started) schemaTasks.delete(identityPublicKey);
    });
  }
  return task;
}

// ---------------------------------------------------------------------------------------------
// Message cache

/** The channel's newest cached messages (at most `limit`), oldest first. */
export async function getCachedMessages(
  identityPublicKey: string,
  serverUrl: string,
  channelId: string,
  limit: number = CACHED_MESSAGES_LIMIT,
): Promise<ChatMessage[]> {
  if (!isDesktopHost) return [];
  await ensureLocalDbSchema(identityPublicKey);
  const rows = await query(identityPublicKey, SELECT_CACHED_SQL, [serverUrl, channelId, limit]);
  // Rows are checked as a server's messages are: a row that fails (one stored before the check
  // existed) is shown no more and deleted, so it cannot come back at every start.
  const messages: ChatMessage[] = [];
  const failed: SqlRow[] = [];
  for (const row of rows.reverse()) {
    const checked = fit(cachedMessageSchema, rowToMessage(row));
    if (checked.ok) messages.push(checked.value);
    else failed.push(row);
  }
  if (failed.length > 0) {
    reportDropped(`the cached messages of ${serverUrl}`, failed.length, rows.length, []);
    for (const row of failed) {
      const id = typeof row.id === 'number' || typeof row.id === 'string' ? row.id : null;
      await run(identityPublicKey, DELETE_CACHED_SQL, [serverUrl, channelId, id]).catch(() => undefined);
    }
  }
  return messages;
}

export async function deleteCachedMessage(
  identityPublicKey: string,
  serverUrl: string,
  channelId: string,
  id: number,
): Promise<void> {
  if (!isDesktopHost) return;
  await ensureLocalDbSchema(identityPublicKey);
  await run(identityPublicKey, DELETE_CACHED_SQL, [serverUrl, channelId, id]);
}

export async function upsertCachedMessages(
  identityPublicKey: string,
  serverUrl: string,
  channelId: string,
  messages: ChatMessage[],
): Promise<void> {
  if (!isDesktopHost || messages.length === 0) return;
  await ensureLocalDbSchema(identityPublicKey);
  for (const message of messages) {
    await run(identityPublicKey, UPSERT_CACHED_SQL, rowParams(messageToRow(serverUrl, channelId, message)));
  }
}

/** Swaps a local copy's row for the server's copy of the message. */
export async function replaceCachedMessageId(
  identityPublicKey: string,
  serverUrl: string,
  channelId: string,
  oldId: number,
  message: ChatMessage,
): Promise<void> {
  if (!isDesktopHost) return;
  await ensureLocalDbSchema(identityPublicKey);
  await run(identityPublicKey, DELETE_CACHED_SQL, [serverUrl, channelId, oldId]);
  await upsertCachedMessages(identityPublicKey, serverUrl, channelId, [message]);
}

export async function patchCachedMessage(
  identityPublicKey: string,
  serverUrl: string,
  channelId: string,
  id: number,
  patch: CachedMessagePatch,
): Promise<void> {
  if (!isDesktopHost) return;
  const statement = buildCachedMessagePatch(serverUrl, channelId, id, patch);
  if (!statement) return;
  await ensureLocalDbSchema(identityPublicKey);
  await run(identityPublicKey, statement.sql, statement.params);
}

// ---------------------------------------------------------------------------------------------
// In-memory marks of outbox entries, keyed "<identity key>::<local id>"

const inFlight = new Set<string>();
/** Entries a server asked us to leave alone until a time (epoch milliseconds). */
const notBefore = new Map<string, number>();
/**
 * Entries whose row this page deleted. A flush works from a list read before it starts, so an
 * entry accepted meanwhile (by the immediate send, an echo or a history merge) must not be
 * posted again when the flush reaches it.
 */
const settled = new Set<string>();

function markKey(identityPublicKey: string, localId: string): string {
  return `${identityPublicKey}::${localId}`;
}

/** True and marks the entry in flight; false when it already is. */
export function claimInFlight(identityPublicKey: string, localId: string): boolean {
  const key = markKey(identityPublicKey, localId);
  if (inFlight.has(key)) return false;
  inFlight.add(key);
  return true;
}

export function releaseInFlight(identityPublicKey: string, localId: string): void {
  inFlight.delete(markKey(identityPublicKey, localId));
}

export function isInFlight(identityPublicKey: string, localId: string): boolean {
  return inFlight.has(markKey(identityPublicKey, localId));
}

/** Keeps flushes away from the entry until the given time. */
export function deferOutboxEntry(identityPublicKey: string, localId: string, until: number): void {
  notBefore.set(markKey(identityPublicKey, localId), until);
}

/** The time before which flushes skip the entry, or null. */
export function outboxEntryNotBefore(identityPublicKey: string, localId: string): number | null {
  return notBefore.get(markKey(identityPublicKey, localId)) ?? null;
}

/** Whether this page deleted the entry's row since it was last queued. */
export function isOutboxEntrySettled(identityPublicKey: string, localId: string): boolean {
  return settled.has(markKey(identityPublicKey, localId));
}

// ---------------------------------------------------------------------------------------------
// Outbox

export async function enqueueOutbox(identityPublicKey: string, entry: OutboxEntry): Promise<void> {
  const key = markKey(identityPublicKey, entry.localId);
  settled.delete(key);
  notBefore.delete(key);
  if (!isDesktopHost) return;
  await ensureLocalDbSchema(identityPublicKey);
  await run(identityPublicKey, ENQUEUE_OUTBOX_SQL, outboxParams(entry));
}

export async function listOutbox(identityPublicKey: string, serverUrl: string): Promise<OutboxEntry[]> {
  if (!isDesktopHost) return [];
  await ensureLocalDbSchema(identityPublicKey);
  const rows = await query(identityPublicKey, SELECT_OUTBOX_SQL, [serverUrl]);
  return rows.map(rowToOutboxEntry);
}

export async function deleteOutboxEntry(identityPublicKey: string, localId: string): Promise<void> {
  // Marked before the statement runs: a flush deciding meanwhile must already see it.
  const key = markKey(identityPublicKey, localId);
  settled.add(key);
  notBefore.delete(key);
  if (!isDesktopHost) return;
  await ensureLocalDbSchema(identityPublicKey);
  await run(identityPublicKey, DELETE_OUTBOX_SQL, [localId]);
}

export async function recordOutboxFailure(identityPublicKey: string, localId: string, errorText: string): Promise<void> {
  if (!isDesktopHost) return;
  await ensureLocalDbSchema(identityPublicKey);
  await run(identityPublicKey, RECORD_OUTBOX_FAILURE_SQL, [errorText, localId]);
}

/** Forgets every schema task and mark, as a page reload would. */
export function resetLocalDbForTests(): void {
  schemaTasks.clear();
  inFlight.clear();
  notBefore.clear();
  settled.clear();
}
