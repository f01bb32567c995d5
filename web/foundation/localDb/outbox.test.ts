// @vitest-environment happy-dom
import { CHANNEL, host, ME, NOW, SERVER, settle, testIdentity, useSendingTestState } from '../testing/localDbTestHost';
import { describe, expect, it, vi } from 'vitest';
import { bodyOf, installClient, jsonResponse, stubFetch, type RecordedRequest, type Route } from '../testing/sessionTestKit';
import { useAppStore } from '../store/appStore';
import { channelKey, type ChatMessage } from '../model';
import {
  claimInFlight,
  enqueueOutbox,
  getCachedMessages,
  isInFlight,
  listOutbox,
  outboxEntryNotBefore,
  releaseInFlight,
  SELECT_OUTBOX_SQL,
  upsertCachedMessages,
  type OutboxEntry,
} from './localDb';
import {
  flushOutbox,
  isPermanentStatus,
  nextTemporaryId,
  OutboxSendError,
  parseRetryAfter,
  sendOutboxEntry,
} from './outbox';

const LIST = channelKey(SERVER, CHANNEL);
const identity = testIdentity();

useSendingTestState();

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

function entryFor(tempId: number, content = `message ${tempId}`): OutboxEntry {
  const timestamp = new Date(tempId).toISOString();
  return {
    localId: String(tempId),
    serverUrl: SERVER,
    channelId: CHANNEL,
    actionType: 'send_message',
    payload: { roomId: CHANNEL, content, timestamp, tempId, replyToId: null },
    attemptCount: 0,
    lastError: null,
    createdAt: timestamp,
  };
}

function copyOf(entry: OutboxEntry, status: ChatMessage['status'] = 'pending'): ChatMessage {
  return {
    id: entry.payload.tempId,
    content: entry.payload.content,
    roomId: CHANNEL,
    senderId: ME,
    senderName: 'me',
    timestamp: entry.payload.timestamp,
    status,
  };
}

/** A queued message as the channel logic leaves it: shown, cached and in the outbox. */
async function queued(entry: OutboxEntry, status: ChatMessage['status'] = 'pending'): Promise<void> {
  const copy = copyOf(entry, status);
  useAppStore.getState().initChannel(LIST);
  useAppStore.getState().appendMessage(LIST, copy);
  await upsertCachedMessages(ME, SERVER, CHANNEL, [copy]);
  await enqueueOutbox(ME, entry);
}

function serverCopy(entry: OutboxEntry, id: number): ChatMessage {
  return { ...copyOf(entry), id, status: undefined } as ChatMessage;
}

/** The server's answers to posts; its history of the channel holds nothing yet. */
function stubChatServer(route: Route): RecordedRequest[] {
  return stubFetch((request) => (request.url.includes('/chat-history?') ? jsonResponse([]) : route(request)));
}

const storeMessages = () => useAppStore.getState().messageCache[LIST]?.messages ?? [];
const posts = (requests: RecordedRequest[]) => requests.filter((r) => r.url === `${SERVER}/messages`);

describe('status rules', () => {
  it.each([
    [399, false],
    [400, true],
    [401, true],
    [403, true],
    [404, true],
    [408, false],
    [413, true],
    [429, false],
    [499, true],
    [500, false],
    [503, false],
  ])('%i permanent: %s', (status, expected) => {
    expect(isPermanentStatus(status)).toBe(expected);
  });

  it.each<[string | null, number | null]>([
    [null, null],
    ['', null],
    ['0', NOW],
    ['120', NOW + 120_000],
    [' 5 ', NOW + 5_000],
    ['Wed, 01 May 2024 10:05:00 GMT', NOW + 300_000],
    ['-3', null],
    ['1.5', null],
    ['soon', null],
  ])('Retry-After %j → %j', (value, expected) => {
    expect(parseRetryAfter(value, NOW)).toBe(expected);
  });
});

describe('nextTemporaryId', () => {
  it('stays unique and increasing on a frozen or backward clock', () => {
    expect([nextTemporaryId(), nextTemporaryId(), nextTemporaryId()]).toEqual([NOW, NOW + 1, NOW + 2]);
    vi.setSystemTime(NOW + 1000);
    expect(nextTemporaryId()).toBe(NOW + 1000);
    vi.setSystemTime(NOW - 5000);
    expect(nextTemporaryId()).toBe(NOW + 1001);
  });
});

describe('sendOutboxEntry outcomes', () => {
  const retryDate = 'Wed, 01 May 2024 10:02:00 GMT';

  it.each<{
    name: string;
    answer: () => Response | Promise<Response>;
    result: string | undefined;
    rowKept: boolean;
    lastError?: string;
    notBefore?: number | null;
  }>([
    { name: '200', answer: () => jsonResponse({}, 200), result: undefined, rowKept: false },
    { name: '403 with error', answer: () => jsonResponse({ error: 'Banned' }, 403), result: 'HTTP 403: Banned', rowKept: false },
    { name: '400 without body', answer: () => new Response(null, { status: 400 }), result: 'HTTP 400', rowKept: false },
    { name: '404 with a JSON body without error', answer: () => jsonResponse({ nope: 1 }, 404), result: 'HTTP 404', rowKept: false },
    { name: '500 with error', answer: () => jsonResponse({ error: 'boom' }, 500), result: 'HTTP 500: boom', rowKept: true, lastError: 'HTTP 500: boom', notBefore: null },
    { name: '502 with an HTML body', answer: () => new Response('<html>', { status: 502 }), result: 'HTTP 502', rowKept: true, lastError: 'HTTP 502', notBefore: null },
    {
      name: 'network failure',
      answer: () => Promise.reject(new TypeError('Failed to fetch')),
      result: 'Failed to fetch',
      rowKept: true,
      lastError: 'Failed to fetch',
      notBefore: null,
    },
    { name: '408 without Retry-After', answer: () => new Response(null, { status: 408 }), result: 'HTTP 408', rowKept: true, lastError: 'HTTP 408', notBefore: null },
    {
      name: '429 with Retry-After seconds',
      answer: () => new Response(JSON.stringify({ error: 'Slow down' }), { status: 429, headers: { 'Retry-After': '30' } }),
      result: 'HTTP 429: Slow down',
      rowKept: true,
      lastError: 'HTTP 429: Slow down',
      notBefore: NOW + 30_000,
    },
    {
      name: '429 with a Retry-After date',
      answer: () => new Response(null, { status: 429, headers: { 'Retry-After': retryDate } }),
      result: 'HTTP 429',
      rowKept: true,
      lastError: 'HTTP 429',
      notBefore: Date.parse(retryDate),
    },
    {
      name: '503 with Retry-After',
      answer: () => new Response(null, { status: 503, headers: { 'Retry-After': '10' } }),
      result: 'HTTP 503',
      rowKept: true,
      lastError: 'HTTP 503',
      notBefore: NOW + 10_000,
    },
    {
      name: '403 ignores Retry-After',
      answer: () => new Response(null, { status: 403, headers: { 'Retry-After': '10' } }),
      result: 'HTTP 403',
      rowKept: false,
    },
  ])('$name', async ({ answer, result, rowKept, lastError, notBefore }) => {
    const entry = entryFor(NOW);
    await queued(entry, 'failed');
    const confirmed = serverCopy(entry, 42);
    let statusAtRequest: ChatMessage['status'];
    const requests = stubChatServer(async () => {
      statusAtRequest = storeMessages()[0]?.status;
      const response = await answer();
      return response.ok ? jsonResponse(confirmed) : response;
    });

    expect(await sendOutboxEntry(identity, entry)).toBe(result);

    // While it is being sent the copy reads "pending".
    expect(statusAtRequest).toBe('pending');
    const [request] = posts(requests);
    expect(request!.method).toBe('POST');
    expect(request!.headers.get('Content-Type')).toBe('application/json');
    expect(request!.headers.get('Authorization')).toBe('Bearer tok');
    expect(bodyOf(request!)).toEqual({
      ...entry.payload,
      userId: ME,
      senderName: 'me',
      signature: `signed(${CHANNEL}:${entry.payload.timestamp}:${entry.payload.content})`,
    });

    const rows = await listOutbox(ME, SERVER);
    const cached = await getCachedMessages(ME, SERVER, CHANNEL);
    if (result === undefined) {
      expect(rows).toEqual([]);
      expect(storeMessages()).toEqual([confirmed]);
      expect(cached).toEqual([confirmed]);
      return;
    }
    expect(storeMessages()).toEqual([copyOf(entry, 'failed')]);
    expect(cached).toEqual([copyOf(entry, 'failed')]);
    if (!rowKept) {
      expect(rows).toEqual([]);
      return;
    }
    expect(rows).toEqual([{ ...entry, attemptCount: 1, lastError }]);
    expect(outboxEntryNotBefore(ME, entry.localId)).toBe(notBefore);
  });

  it('a signing failure keeps the row and marks the copy failed', async () => {
    const entry = entryFor(NOW);
    await queued(entry);
    host.failWhen = (call) => (call.command === 'sign_payload' ? 'the signing key is not loaded' : null);
    const requests = stubChatServer(() => jsonResponse({}));
    expect(await sendOutboxEntry(identity, entry)).toBe('the signing key is not loaded');
    expect(posts(requests)).toEqual([]);
    expect(storeMessages()[0]!.status).toBe('failed');
    expect(await listOutbox(ME, SERVER)).toEqual([{ ...entry, attemptCount: 1, lastError: 'the signing key is not loaded' }]);
  });

  it('cache failures do not change the result', async () => {
    const entry = entryFor(NOW);
    await queued(entry);
    host.failWhen = (call) => (call.sql.startsWith('UPDATE cached_messages') || call.sql.startsWith('DELETE FROM cached') ? 'disk I/O error' : null);
    stubChatServer(() => jsonResponse(serverCopy(entry, 42)));
    expect(await sendOutboxEntry(identity, entry)).toBeUndefined();
    expect(await listOutbox(ME, SERVER)).toEqual([]);
    expect(storeMessages().map((m) => m.id)).toEqual([42]);
  });

  it('a body that is not the message is a failure and keeps the row', async () => {
    const entry = entryFor(NOW);
    await queued(entry);
    stubChatServer(() => new Response('OK', { status: 200 }));
    expect(await sendOutboxEntry(identity, entry)).toEqual(expect.any(String));
    expect(await listOutbox(ME, SERVER)).toHaveLength(1);
  });

  it('OutboxSendError carries its flag', () => {
    const error = new OutboxSendError('HTTP 403', true);
    expect(error).toBeInstanceOf(Error);
    expect([error.message, error.permanent, error.retryAt]).toEqual(['HTTP 403', true, null]);
  });
});

describe('flushOutbox', () => {
  it('sends oldest first and carries on after a failure', async () => {
    const first = entryFor(NOW);
    const second = entryFor(NOW + 5);
    const third = entryFor(NOW + 9);
    await queued(third);
    await queued(first);
    await queued(second);
    const requests = stubChatServer((request) => {
      const body = bodyOf(request) as { tempId: number };
      if (body.tempId === first.payload.tempId) return jsonResponse({ error: 'boom' }, 500);
      if (body.tempId === second.payload.tempId) return Promise.reject(new TypeError('Failed to fetch'));
      return jsonResponse(serverCopy(third, 77));
    });
    await flushOutbox(identity, SERVER);
    expect(posts(requests).map((r) => (bodyOf(r) as { tempId: number }).tempId)).toEqual([NOW, NOW + 5, NOW + 9]);
    expect((await listOutbox(ME, SERVER)).map((e) => [e.localId, e.attemptCount])).toEqual([
      [String(NOW), 1],
      [String(NOW + 5), 1],
    ]);
    expect(storeMessages().map((m) => [m.id, m.status])).toEqual([
      [77, undefined],
      [NOW, 'failed'],
      [NOW + 5, 'failed'],
    ]);
    expect(isInFlight(ME, String(NOW))).toBe(false);

    // Failed copies go back to pending at the next flush and are sent again.
    stubChatServer((request) => jsonResponse({ ...serverCopy(first, 0), id: (bodyOf(request) as { tempId: number }).tempId - NOW + 100 }));
    await flushOutbox(identity, SERVER);
    expect(await listOutbox(ME, SERVER)).toEqual([]);
    expect(storeMessages().map((m) => m.id)).toEqual([77, 100, 105]);
  });

  it('two flushes started together send once', async () => {
    await queued(entryFor(NOW));
    const requests = stubChatServer(() => jsonResponse(serverCopy(entryFor(NOW), 1)));
    await Promise.all([flushOutbox(identity, SERVER), flushOutbox(identity, SERVER)]);
    expect(posts(requests)).toHaveLength(1);
    expect(host.sqlOf().filter((sql) => sql === SELECT_OUTBOX_SQL)).toHaveLength(1);
  });

  it('skips an entry in flight and leaves its mark alone', async () => {
    const busy = entryFor(NOW);
    const idle = entryFor(NOW + 1);
    await queued(busy);
    await queued(idle);
    claimInFlight(ME, busy.localId);
    const requests = stubChatServer(() => jsonResponse(serverCopy(idle, 9)));
    await flushOutbox(identity, SERVER);
    expect(posts(requests).map((r) => (bodyOf(r) as { tempId: number }).tempId)).toEqual([NOW + 1]);
    expect(isInFlight(ME, busy.localId)).toBe(true);
    expect(isInFlight(ME, idle.localId)).toBe(false);
  });

  it('holds an entry back until its Retry-After time has passed', async () => {
    const entry = entryFor(NOW);
    await queued(entry);
    let answer = () => new Response(null, { status: 429, headers: { 'Retry-After': '60' } });
    const requests = stubChatServer(() => answer());
    await flushOutbox(identity, SERVER);
    expect(posts(requests)).toHaveLength(1);

    answer = () => jsonResponse(serverCopy(entry, 5));
    vi.setSystemTime(NOW + 59_000);
    await flushOutbox(identity, SERVER);
    expect(posts(requests)).toHaveLength(1);
    expect(storeMessages()[0]!.status).toBe('failed');

    vi.setSystemTime(NOW + 60_000);
    await flushOutbox(identity, SERVER);
    expect(posts(requests)).toHaveLength(2);
    expect(await listOutbox(ME, SERVER)).toEqual([]);
  });

  it('does not post again an entry accepted while the flush was busy with an earlier one', async () => {
    const slow = entryFor(NOW);
    const quick = entryFor(NOW + 1);
    await queued(slow);
    await queued(quick);
    const gate = deferred();
    const requests = stubChatServer(async (request) => {
      const body = bodyOf(request) as { tempId: number };
      if (body.tempId === slow.payload.tempId) await gate.promise;
      return jsonResponse(serverCopy(body.tempId === slow.payload.tempId ? slow : quick, body.tempId - NOW + 1));
    });
    const flushing = flushOutbox(identity, SERVER);
    await settle();
    // Meanwhile the channel logic sends the newer entry itself.
    expect(claimInFlight(ME, quick.localId)).toBe(true);
    expect(await sendOutboxEntry(identity, quick)).toBeUndefined();
    releaseInFlight(ME, quick.localId);
    gate.resolve();
    await flushing;
    expect(posts(requests).map((r) => (bodyOf(r) as { tempId: number }).tempId)).toEqual([NOW, NOW + 1]);
  });

  it('a failed listing ends the flush and lets the next one run', async () => {
    await queued(entryFor(NOW));
    let fail = true;
    host.failWhen = (call) => (call.sql === SELECT_OUTBOX_SQL && fail ? 'database is locked' : null);
    const requests = stubChatServer(() => jsonResponse(serverCopy(entryFor(NOW), 3)));
    await expect(flushOutbox(identity, SERVER)).rejects.toBe('database is locked');
    fail = false;
    await flushOutbox(identity, SERVER);
    expect(posts(requests)).toHaveLength(1);
  });

  it('flushes each server and identity on its own', async () => {
    const other = { ...entryFor(NOW + 1), serverUrl: 'https://other.example' };
    await queued(entryFor(NOW));
    await enqueueOutbox(ME, other);
    installClient({ [SERVER]: 'tok', 'https://other.example': 'tok2' });
    const requests = stubChatServer(() => jsonResponse(serverCopy(entryFor(NOW), 3)));
    await flushOutbox(identity, SERVER);
    expect(posts(requests)).toHaveLength(1);
    expect((await listOutbox(ME, 'https://other.example')).map((e) => e.localId)).toEqual([other.localId]);
    await flushOutbox(testIdentity({ publicKey: 'someone-else' }), SERVER);
    expect(posts(requests)).toHaveLength(1);
  });
});
