// @vitest-environment happy-dom
import { CHANNEL, ME, NOW, SERVER, testIdentity, useSendingTestState } from '../testing/localDbTestHost';
import { describe, expect, it } from 'vitest';
import { bodyOf, jsonResponse, stubFetch, type RecordedRequest } from '../testing/sessionTestKit';
import { useAppStore } from '../store/appStore';
import { channelKey, type ChatMessage } from '../model';
import { enqueueOutbox, getCachedMessages, listOutbox, upsertCachedMessages, type OutboxEntry } from './localDb';
import { flushOutbox } from './outbox';
import { reconcileSince } from './outboxReconcile';

const LIST = channelKey(SERVER, CHANNEL);
const identity = testIdentity();

useSendingTestState();

function entryFor(tempId: number, content: string, channelId = CHANNEL): OutboxEntry {
  const timestamp = new Date(tempId).toISOString();
  return {
    localId: String(tempId),
    serverUrl: SERVER,
    channelId,
    actionType: 'send_message',
    payload: { roomId: channelId, content, timestamp, tempId, replyToId: null },
    attemptCount: 1,
    lastError: 'Failed to fetch',
    createdAt: timestamp,
  };
}

/** What a page finds after a restart: the copy in the cache (now in the store) and its outbox row. */
async function leftFromLastRun(entry: OutboxEntry): Promise<ChatMessage> {
  const copy: ChatMessage = {
    id: entry.payload.tempId,
    content: entry.payload.content,
    roomId: entry.channelId,
    senderId: ME,
    senderName: 'me',
    timestamp: entry.payload.timestamp,
    status: 'failed',
  };
  await upsertCachedMessages(ME, SERVER, entry.channelId, [copy]);
  await enqueueOutbox(ME, entry);
  useAppStore.getState().setChannelMessages(channelKey(SERVER, entry.channelId), [copy]);
  return copy;
}

function serverMessage(id: number, content: string, time: number, senderId = ME): ChatMessage {
  return { id, content, roomId: CHANNEL, senderId, senderName: senderId, timestamp: new Date(time).toISOString() };
}

type HistoryAnswer = ChatMessage[] | number | 'no answer';

/** A server whose history answers come from the list in order (the last one repeats); posts are accepted. */
function chatServer(history: HistoryAnswer[]): RecordedRequest[] {
  let nextId = 900;
  let historyCalls = 0;
  return stubFetch((request) => {
    if (request.url.includes('/chat-history?')) {
      const answer = history[Math.min(historyCalls++, history.length - 1)]!;
      if (answer === 'no answer') return Promise.reject(new TypeError('Failed to fetch'));
      return typeof answer === 'number' ? jsonResponse({ error: 'no' }, answer) : jsonResponse(answer);
    }
    const body = bodyOf(request) as { content: string; timestamp: string };
    return jsonResponse(serverMessage(nextId++, body.content, Date.parse(body.timestamp)));
  });
}

const posts = (requests: RecordedRequest[]) => requests.filter((r) => r.url === `${SERVER}/messages`);
const historyRequests = (requests: RecordedRequest[]) => requests.filter((r) => r.url.includes('/chat-history?'));
const storeIds = () => (useAppStore.getState().messageCache[LIST]?.messages ?? []).map((m) => m.id);

describe('the first flush of a channel after a restart', () => {
  const filler = Array.from({ length: 100 }, (_, i) => serverMessage(i + 1, `other ${i}`, NOW - 30_000 + i, 'bob'));

  it.each<{ name: string; history: HistoryAnswer[]; posted: number; rowKept: boolean }>([
    { name: 'the server holds the message: nothing is posted', history: [[serverMessage(7, 'hello', NOW + 40)]], posted: 0, rowKept: false },
    { name: 'the server holds it on its second page', history: [filler, [serverMessage(7, 'hello', NOW + 40)]], posted: 0, rowKept: false },
    { name: 'someone else said the same: it is posted', history: [[serverMessage(7, 'hello', NOW + 40, 'bob')]], posted: 1, rowKept: false },
    { name: 'the server holds nothing: it is posted', history: [[]], posted: 1, rowKept: false },
    { name: 'history refused (4xx): the post decides', history: [403], posted: 1, rowKept: false },
    { name: 'history failed (5xx): kept for the next flush', history: [500], posted: 0, rowKept: true },
    { name: 'no answer: kept for the next flush', history: ['no answer'], posted: 0, rowKept: true },
  ])('$name', async ({ history, posted, rowKept }) => {
    await leftFromLastRun(entryFor(NOW, 'hello'));
    const requests = chatServer(history);
    await flushOutbox(identity, SERVER);
    expect(posts(requests)).toHaveLength(posted);
    expect((await listOutbox(ME, SERVER)).length).toBe(rowKept ? 1 : 0);
    expect(historyRequests(requests)[0]!.url).toBe(
      `${SERVER}/chat-history?channel=${CHANNEL}&since=${encodeURIComponent(new Date(NOW - 60_000).toISOString())}`,
    );
  });

  it('puts the server copy of a held message in place of the local one, in the store and the cache', async () => {
    await leftFromLastRun(entryFor(NOW, 'hello'));
    chatServer([[serverMessage(7, 'hello', NOW + 40)]]);
    await flushOutbox(identity, SERVER);
    expect(storeIds()).toEqual([7]);
    expect((await getCachedMessages(ME, SERVER, CHANNEL)).map((m) => [m.id, m.status])).toEqual([[7, undefined]]);
  });

  it('checks each channel once per page and posts after a failed check is repeated', async () => {
    await leftFromLastRun(entryFor(NOW, 'hello'));
    await enqueueOutbox(ME, entryFor(NOW + 1, 'elsewhere', 'random'));
    const requests = chatServer([500, [], []]);
    await flushOutbox(identity, SERVER);
    expect(posts(requests).map((r) => (bodyOf(r) as { content: string }).content)).toEqual(['elsewhere']);
    await flushOutbox(identity, SERVER);
    expect(posts(requests).map((r) => (bodyOf(r) as { content: string }).content)).toEqual(['elsewhere', 'hello']);
    await enqueueOutbox(ME, entryFor(NOW + 2, 'later'));
    await flushOutbox(identity, SERVER);
    expect(historyRequests(requests)).toHaveLength(3);
  });
});

describe('reconcileSince', () => {
  it.each<[string, number[], string | null]>([
    ['no entries', [], null],
    ['one minute before the oldest entry', [NOW + 5, NOW], new Date(NOW - 60_000).toISOString()],
  ])('%s', (_name, times, expected) => {
    expect(reconcileSince(times.map((t, i) => entryFor(t, `m${i}`)))).toBe(expected);
  });
});
