// @vitest-environment happy-dom
import { CHANNEL, host, SERVER } from '../testing/localDbTestHost';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../model';
import {
  buildCachedMessagePatch,
  claimInFlight,
  deferOutboxEntry,
  DELETE_CACHED_SQL,
  DELETE_OUTBOX_SQL,
  deleteOutboxEntry,
  DROP_TABLES_SQL,
  ENQUEUE_OUTBOX_SQL,
  enqueueOutbox,
  ensureLocalDbSchema,
  CACHED_MESSAGES_LIMIT,
  deleteCachedMessage,
  getCachedMessages,
  isInFlight,
  isOutboxEntrySettled,
  listOutbox,
  messageToRow,
  outboxEntryNotBefore,
  patchCachedMessage,
  RECORD_OUTBOX_FAILURE_SQL,
  recordOutboxFailure,
  releaseInFlight,
  replaceCachedMessageId,
  resetLocalDbForTests,
  rowToMessage,
  SCHEMA_SQL,
  SELECT_CACHED_SQL,
  SELECT_OUTBOX_SQL,
  UPSERT_CACHED_SQL,
  upsertCachedMessages,
  USER_VERSION_SQL,
  type CachedMessagePatch,
  type CachedMessageRow,
  type OutboxEntry,
} from './localDb';

const KEY = 'identity-A';

beforeEach(() => {
  host.reset();
  resetLocalDbForTests();
});

function message(overrides: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id: 7,
    content: 'hello',
    roomId: CHANNEL,
    senderId: 'alice',
    senderName: 'Alice',
    timestamp: '2024-05-01T10:00:00.000Z',
    ...overrides,
  };
}

const bareRow: CachedMessageRow = {
  server_url: SERVER,
  channel_id: CHANNEL,
  id: 7,
  content: 'hello',
  sender_id: 'alice',
  sender_name: 'Alice',
  timestamp: '2024-05-01T10:00:00.000Z',
  deleted_at: null,
  edited_at: null,
  reactions_json: null,
  type: null,
  gif_json: null,
  reply_to_id: null,
  reply_to_json: null,
  status: null,
};

describe('row mapping', () => {
  const reactions = [{ emoji: '👍', count: 1, users: ['bob'] }];
  const replyTo = { id: 3, senderName: 'Bob', content: 'first' };
  const everyOptionalField = {
    deletedAt: 'd',
    editedAt: 'e',
    reactions,
    type: 'gif',
    gifUrl: 'u',
    gifFullUrl: 'f',
    gifWidth: 10,
    gifHeight: 20,
    gifAltText: 'cat',
    replyToId: 3,
    replyTo,
  } satisfies Partial<ChatMessage>;

  it.each<[string, ChatMessage, Partial<CachedMessageRow>]>([
    ['a bare message writes NULL for every absent field', message(), {}],
    [
      'every optional field',
      message({ ...everyOptionalField, status: 'pending' }),
      {
        deleted_at: 'd',
        edited_at: 'e',
        reactions_json: JSON.stringify(reactions),
        type: 'gif',
        gif_json: '{"gifUrl":"u","gifFullUrl":"f","gifWidth":10,"gifHeight":20,"gifAltText":"cat"}',
        reply_to_id: 3,
        reply_to_json: JSON.stringify(replyTo),
        status: 'pending',
      },
    ],
    ['only the alt text still writes the GIF object', message({ gifAltText: 'cat' }), { gif_json: '{"gifAltText":"cat"}' }],
    ['only the full URL', message({ gifFullUrl: 'f' }), { gif_json: '{"gifFullUrl":"f"}' }],
    ['sizes alone are no GIF', message({ gifWidth: 10, gifHeight: 20 }), { gif_json: null }],
    ['an empty reaction list is kept', message({ reactions: [] }), { reactions_json: '[]' }],
    ['a text type', message({ type: 'text' }), { type: 'text' }],
    ['a failed copy', message({ status: 'failed' }), { status: 'failed' }],
    [
      'a missing sender name is the empty text',
      { ...message(), senderName: undefined as unknown as string },
      { sender_name: '' },
    ],
  ])('%s', (_name, input, expected) => {
    expect(messageToRow(SERVER, CHANNEL, input)).toStrictEqual({ ...bareRow, ...expected });
  });

  it.each<[string, ChatMessage]>([
    ['bare', message()],
    ['full', message({ ...everyOptionalField, status: 'failed' })],
    ['alt text only', message({ gifAltText: 'cat' })],
  ])('%s survives the round trip', (_name, input) => {
    expect(rowToMessage({ ...messageToRow(SERVER, CHANNEL, input) })).toStrictEqual(input);
  });

  it('takes roomId from the channel column and leaves NULL columns out', () => {
    const read = rowToMessage({ ...bareRow, channel_id: 'other' });
    expect(read).toStrictEqual({ ...message(), roomId: 'other' });
  });

  it('skips a damaged JSON column but keeps the rest', () => {
    const read = rowToMessage({ ...bareRow, reactions_json: '[{', reply_to_json: 'nope', gif_json: '{"gifUrl":' });
    expect(read).toStrictEqual(message());
  });
});

describe('patch statement', () => {
  const where = 'WHERE server_url = ? AND channel_id = ? AND id = ?';
  const reactions = [{ emoji: '🎉', count: 2, users: ['a', 'b'] }];

  it.each<[string, CachedMessagePatch, string | null, unknown[]]>([
    ['no field', {}, null, []],
    ['an unrelated field', { type: 'gif' } as unknown as CachedMessagePatch, null, []],
    ['status', { status: 'failed' }, 'status = ?', ['failed']],
    ['a present key without value writes NULL', { status: undefined }, 'status = ?', [null]],
    ['deletion', { deletedAt: 'd' }, 'deleted_at = ?', ['d']],
    ['edit', { content: 'new', editedAt: 'e' }, 'edited_at = ?, content = ?', ['e', 'new']],
    ['reactions as JSON', { reactions }, 'reactions_json = ?', [JSON.stringify(reactions)]],
    ['reactions removed', { reactions: null }, 'reactions_json = ?', [null]],
    [
      'all five in the fixed order',
      { reactions, content: 'c', editedAt: 'e', deletedAt: 'd', status: 'pending' },
      'status = ?, deleted_at = ?, edited_at = ?, content = ?, reactions_json = ?',
      ['pending', 'd', 'e', 'c', JSON.stringify(reactions)],
    ],
  ])('%s', (_name, patch, assignments, params) => {
    const statement = buildCachedMessagePatch(SERVER, CHANNEL, 9, patch);
    if (assignments === null) {
      expect(statement).toBeNull();
      return;
    }
    expect(statement).toEqual({
      sql: `UPDATE cached_messages SET ${assignments} ${where}`,
      params: [...params, SERVER, CHANNEL, 9],
    });
  });

  it('issues no statement at all for an empty patch', async () => {
    await patchCachedMessage(KEY, SERVER, CHANNEL, 9, {});
    expect(host.calls).toEqual([]);
  });

  it('updates the stored row', async () => {
    await upsertCachedMessages(KEY, SERVER, CHANNEL, [message({ id: 9, status: 'pending' })]);
    await patchCachedMessage(KEY, SERVER, CHANNEL, 9, { status: null, content: 'edited', editedAt: 'e' });
    expect(await getCachedMessages(KEY, SERVER, CHANNEL)).toStrictEqual([
      message({ id: 9, content: 'edited', editedAt: 'e' }),
    ]);
  });
});

describe('cached rows that fail the message check', () => {
  it.each([
    ['a lone surrogate sender', { senderId: 'a\uD800' }],
    ['a lone low surrogate sender', { senderId: '\uDC00x' }],
  ])('drops and deletes a row with %s, keeps the rest and their junk-free reactions', async (_name, bad) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await upsertCachedMessages(KEY, SERVER, CHANNEL, [
      message({ id: 1, reactions: [null, { emoji: '👍', count: 1, users: ['a'] }] as never }),
      message({ id: 2, ...bad } as Partial<ChatMessage>),
    ]);
    expect(await getCachedMessages(KEY, SERVER, CHANNEL)).toStrictEqual([
      message({ id: 1, reactions: [{ emoji: '👍', count: 1, users: ['a'] }] }),
    ]);
    expect(host.database(KEY).rows('cached_messages')).toHaveLength(1);
    expect(String(warn.mock.calls[0]![0])).toContain('Dropped 1 of 2');
    warn.mockRestore();
  });
});

describe('schema preparation', () => {
  function seedOldTables(version: number) {
    const db = host.database(KEY);
    db.userVersion = version;
    db.exec('CREATE TABLE IF NOT EXISTS cached_messages (id INTEGER NOT NULL, body TEXT, PRIMARY KEY (id))');
    db.exec('CREATE TABLE IF NOT EXISTS outbox (local_id TEXT PRIMARY KEY, body TEXT)');
    db.run('INSERT OR REPLACE INTO cached_messages (id, body) VALUES (?, ?)', [1, 'old']);
    db.run('INSERT OR REPLACE INTO outbox (local_id, body) VALUES (?, ?)', ['1', 'old']);
  }

  it('creates the tables of a new database and sets version 2', async () => {
    await ensureLocalDbSchema(KEY);
    expect(host.sqlOf()).toEqual([USER_VERSION_SQL, DROP_TABLES_SQL, SCHEMA_SQL]);
    expect(host.calls.map((c) => c.command)).toEqual(['local_db_query', 'local_db_exec', 'local_db_exec']);
    const db = host.database(KEY);
    expect(db.userVersion).toBe(2);
    expect([...db.tables.keys()].sort()).toEqual(['cached_messages', 'outbox']);
  });

  it.each([1, 0, 3])('drops and recreates the tables of a version %i database', async (version) => {
    seedOldTables(version);
    await ensureLocalDbSchema(KEY);
    const db = host.database(KEY);
    expect(host.sqlOf()).toEqual([USER_VERSION_SQL, DROP_TABLES_SQL, SCHEMA_SQL]);
    expect(db.userVersion).toBe(2);
    expect(db.rows('cached_messages')).toEqual([]);
    expect(db.rows('outbox')).toEqual([]);
    expect(db.tables.get('outbox')!.columns.map((c) => c.name)).toContain('payload_json');
  });

  it('keeps a version 2 database as it is', async () => {
    await upsertCachedMessages(KEY, SERVER, CHANNEL, [message()]);
    resetLocalDbForTests();
    host.calls = [];
    expect(await getCachedMessages(KEY, SERVER, CHANNEL)).toHaveLength(1);
    expect(host.sqlOf()).toEqual([USER_VERSION_SQL, SCHEMA_SQL, SELECT_CACHED_SQL]);
  });

  it('prepares once per identity, shared by concurrent operations', async () => {
    await Promise.all([
      getCachedMessages(KEY, SERVER, CHANNEL),
      listOutbox(KEY, SERVER),
      getCachedMessages('identity-B', SERVER, CHANNEL),
    ]);
    await getCachedMessages(KEY, SERVER, CHANNEL);
    const versionQueries = host.calls.filter((c) => c.sql === USER_VERSION_SQL).map((c) => c.identityPublicKey);
    expect(versionQueries.sort()).toEqual([KEY, 'identity-B']);
  });

  it('forgets a failed preparation, fails the waiting operation and tries again next time', async () => {
    let failures = 1;
    host.failWhen = (call) => (call.sql === SCHEMA_SQL && failures-- > 0 ? 'database is locked' : null);
    await expect(getCachedMessages(KEY, SERVER, CHANNEL)).rejects.toBe('database is locked');
    expect(host.sqlOf()).not.toContain(SELECT_CACHED_SQL);
    expect(await getCachedMessages(KEY, SERVER, CHANNEL)).toEqual([]);
    expect(host.sqlOf().filter((sql) => sql === USER_VERSION_SQL)).toHaveLength(2);
    expect(host.database(KEY).userVersion).toBe(2);
  });
});

describe('message cache', () => {
  it('writes nothing for an empty list', async () => {
    await upsertCachedMessages(KEY, SERVER, CHANNEL, []);
    expect(host.calls).toEqual([]);
  });

  it('writes one statement per message, in list order', async () => {
    await ensureLocalDbSchema(KEY);
    host.calls = [];
    await upsertCachedMessages(KEY, SERVER, CHANNEL, [message({ id: 2 }), message({ id: 1 })]);
    expect(host.calls.map((c) => [c.command, c.sql, c.params[2]])).toEqual([
      ['local_db_run', UPSERT_CACHED_SQL, 2],
      ['local_db_run', UPSERT_CACHED_SQL, 1],
    ]);
    expect(host.calls[0]!.params).toHaveLength(15);
  });

  it('reads a channel oldest first, keyed by server and channel', async () => {
    await upsertCachedMessages(KEY, SERVER, CHANNEL, [
      message({ id: 2, timestamp: '2024-05-01T10:00:02.000Z' }),
      message({ id: 1, timestamp: '2024-05-01T10:00:01.000Z' }),
    ]);
    await upsertCachedMessages(KEY, SERVER, 'other', [message({ id: 3 })]);
    await upsertCachedMessages(KEY, 'https://elsewhere.example', CHANNEL, [message({ id: 4 })]);
    host.calls = [];
    const read = await getCachedMessages(KEY, SERVER, CHANNEL);
    expect(read.map((m) => m.id)).toEqual([1, 2]);
    expect(host.calls).toEqual([
      { command: 'local_db_query', identityPublicKey: KEY, sql: SELECT_CACHED_SQL, params: [SERVER, CHANNEL, CACHED_MESSAGES_LIMIT] },
    ]);
  });

  it('reads only the newest rows of a long channel, still oldest first', async () => {
    const stamp = (second: number) => `2024-05-01T10:00:${String(second).padStart(2, '0')}.000Z`;
    await upsertCachedMessages(
      KEY,
      SERVER,
      CHANNEL,
      [5, 1, 4, 2, 3].map((id) => message({ id, timestamp: stamp(id) })),
    );
    expect((await getCachedMessages(KEY, SERVER, CHANNEL, 3)).map((m) => m.id)).toEqual([3, 4, 5]);
  });

  it('deletes one cached row', async () => {
    await upsertCachedMessages(KEY, SERVER, CHANNEL, [message({ id: 1 }), message({ id: 2 })]);
    await deleteCachedMessage(KEY, SERVER, CHANNEL, 1);
    expect((await getCachedMessages(KEY, SERVER, CHANNEL)).map((m) => m.id)).toEqual([2]);
  });

  it('replaces the row of a local copy by the server copy', async () => {
    await upsertCachedMessages(KEY, SERVER, CHANNEL, [message({ id: 1700000000000, status: 'pending' })]);
    host.calls = [];
    await replaceCachedMessageId(KEY, SERVER, CHANNEL, 1700000000000, message({ id: 42 }));
    expect(host.calls.map((c) => [c.sql, c.params])).toEqual([
      [DELETE_CACHED_SQL, [SERVER, CHANNEL, 1700000000000]],
      [UPSERT_CACHED_SQL, expect.arrayContaining([42])],
    ]);
    expect(await getCachedMessages(KEY, SERVER, CHANNEL)).toStrictEqual([message({ id: 42 })]);
  });
});

describe('outbox rows', () => {
  const entry = (localId: string, createdAt: string, serverUrl = SERVER): OutboxEntry => ({
    localId,
    serverUrl,
    channelId: CHANNEL,
    actionType: 'send_message',
    payload: { roomId: CHANNEL, content: `m${localId}`, timestamp: createdAt, tempId: Number(localId), replyToId: null },
    attemptCount: 5,
    lastError: 'ignored',
    createdAt,
  });

  it('queues with a fresh count, lists oldest first per server, records failures and deletes', async () => {
    await enqueueOutbox(KEY, entry('2', '2024-05-01T10:00:02.000Z'));
    await enqueueOutbox(KEY, entry('1', '2024-05-01T10:00:01.000Z'));
    await enqueueOutbox(KEY, entry('3', '2024-05-01T10:00:00.000Z', 'https://elsewhere.example'));
    expect(host.calls.find((c) => c.sql === ENQUEUE_OUTBOX_SQL)!.params).toEqual([
      '2',
      SERVER,
      CHANNEL,
      'send_message',
      JSON.stringify(entry('2', '2024-05-01T10:00:02.000Z').payload),
      0,
      null,
      '2024-05-01T10:00:02.000Z',
    ]);

    await recordOutboxFailure(KEY, '1', 'HTTP 500');
    await recordOutboxFailure(KEY, '1', 'Failed to fetch');
    const listed = await listOutbox(KEY, SERVER);
    expect(listed).toEqual([
      { ...entry('1', '2024-05-01T10:00:01.000Z'), attemptCount: 2, lastError: 'Failed to fetch' },
      { ...entry('2', '2024-05-01T10:00:02.000Z'), attemptCount: 0, lastError: null },
    ]);
    expect(host.calls.filter((c) => c.sql === RECORD_OUTBOX_FAILURE_SQL)[0]!.params).toEqual(['HTTP 500', '1']);
    expect(host.calls.find((c) => c.sql === SELECT_OUTBOX_SQL)!.params).toEqual([SERVER]);

    await deleteOutboxEntry(KEY, '1');
    expect(host.calls.find((c) => c.sql === DELETE_OUTBOX_SQL)!.params).toEqual(['1']);
    expect((await listOutbox(KEY, SERVER)).map((e) => e.localId)).toEqual(['2']);
  });

  it('re-queuing the same local id resets count and error', async () => {
    await enqueueOutbox(KEY, entry('1', 't1'));
    await recordOutboxFailure(KEY, '1', 'HTTP 503');
    await enqueueOutbox(KEY, entry('1', 't1'));
    expect(await listOutbox(KEY, SERVER)).toEqual([{ ...entry('1', 't1'), attemptCount: 0, lastError: null }]);
  });
});

describe('in-memory marks', () => {
  it('claims an entry once until released, per identity', () => {
    expect(claimInFlight(KEY, '1')).toBe(true);
    expect(claimInFlight(KEY, '1')).toBe(false);
    expect(claimInFlight('identity-B', '1')).toBe(true);
    expect(isInFlight(KEY, '1')).toBe(true);
    releaseInFlight(KEY, '1');
    expect(isInFlight(KEY, '1')).toBe(false);
    expect(claimInFlight(KEY, '1')).toBe(true);
  });

  it('deleting a row settles the entry and drops its waiting time; queuing it again clears both', async () => {
    deferOutboxEntry(KEY, '5', 1234);
    expect(outboxEntryNotBefore(KEY, '5')).toBe(1234);
    const deleting = deleteOutboxEntry(KEY, '5');
    // Before the statement has run: a flush deciding now must already skip it.
    expect(isOutboxEntrySettled(KEY, '5')).toBe(true);
    expect(outboxEntryNotBefore(KEY, '5')).toBeNull();
    await deleting;
    deferOutboxEntry(KEY, '5', 99);
    await enqueueOutbox(KEY, {
      localId: '5',
      serverUrl: SERVER,
      channelId: CHANNEL,
      actionType: 'send_message',
      payload: { roomId: CHANNEL, content: 'x', timestamp: 't', tempId: 5, replyToId: null },
      attemptCount: 0,
      lastError: null,
      createdAt: 't',
    });
    expect(isOutboxEntrySettled(KEY, '5')).toBe(false);
    expect(outboxEntryNotBefore(KEY, '5')).toBeNull();
  });
});
