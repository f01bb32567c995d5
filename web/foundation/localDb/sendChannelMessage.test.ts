// @vitest-environment happy-dom
import { CHANNEL, ME, NOW, SERVER, settle, testIdentity, useSendingTestState } from '../testing/localDbTestHost';
import { beforeEach, describe, expect, it } from 'vitest';
import { bodyOf, jsonResponse, stubFetch, type RecordedRequest } from '../testing/sessionTestKit';
import type { NewMessageEvent } from '../session/socketMessages';
import { useAppStore } from '../store/appStore';
import { channelKey, type ChatMessage } from '../model';
import {
  claimInFlight,
  deferOutboxEntry,
  getCachedMessages,
  isInFlight,
  listOutbox,
  outboxEntryNotBefore,
} from './localDb';
import { mergeServerMessages } from './messageMerge';
import { flushOutbox } from './outbox';
import {
  applyIncomingChannelMessage,
  classifyIncomingMessage,
  confirmReconciled,
  messageFromEvent,
  receiveChannelMessage,
  sendChannelMessage,
} from './sendChannelMessage';

const LIST = channelKey(SERVER, CHANNEL);
const identity = testIdentity();

interface HeldPost {
  request: RecordedRequest;
  body: { tempId: number; content: string; timestamp: string };
  answer(response: Response | Error): void;
}

let held: HeldPost[] = [];
let requests: RecordedRequest[] = [];

useSendingTestState();

beforeEach(() => {
  held = [];
  requests = stubFetch(
    (request) =>
      new Promise<Response>((resolve, reject) => {
        held.push({
          request,
          body: bodyOf(request) as HeldPost['body'],
          answer: (response) => (response instanceof Error ? reject(response) : resolve(response)),
        });
      }),
  );
});

let nextServerId = 500;

function serverMessageFor(post: HeldPost): ChatMessage {
  return {
    id: nextServerId++,
    content: post.body.content,
    roomId: CHANNEL,
    senderId: ME,
    senderName: 'me',
    timestamp: post.body.timestamp,
  };
}

function echoOf(message: ChatMessage, tempId: number | string | undefined): NewMessageEvent {
  const { type: _type, status: _status, roomId: _roomId, ...rest } = message;
  return { ...rest, type: 'NEW_MESSAGE', channelId: CHANNEL, tempId, messageType: message.type };
}

const storeMessages = () => useAppStore.getState().messageCache[LIST]?.messages ?? [];
const posts = () => requests.filter((r) => r.url === `${SERVER}/messages`);

/** Starts a send and lets it run up to its post; the promise is wrapped so awaiting this does not wait for it. */
async function startSend(content: string): Promise<{ done: Promise<number> }> {
  const done = sendChannelMessage(identity, SERVER, CHANNEL, content);
  await settle();
  return { done };
}

describe('sendChannelMessage', () => {
  it('shows, caches and queues a pending copy, then swaps it for the server copy', async () => {
    const { done: sending } = await startSend('hello');
    expect(storeMessages()).toEqual([
      { id: NOW, content: 'hello', roomId: CHANNEL, senderId: ME, senderName: 'me', timestamp: new Date(NOW).toISOString(), status: 'pending' },
    ]);
    expect((await getCachedMessages(ME, SERVER, CHANNEL)).map((m) => [m.id, m.status])).toEqual([[NOW, 'pending']]);
    const [row] = await listOutbox(ME, SERVER);
    expect(row).toEqual({
      localId: String(NOW),
      serverUrl: SERVER,
      channelId: CHANNEL,
      actionType: 'send_message',
      payload: { roomId: CHANNEL, content: 'hello', timestamp: new Date(NOW).toISOString(), tempId: NOW, replyToId: null },
      attemptCount: 0,
      lastError: null,
      createdAt: new Date(NOW).toISOString(),
    });
    expect(isInFlight(ME, String(NOW))).toBe(true);

    const confirmed = serverMessageFor(held[0]!);
    held[0]!.answer(jsonResponse(confirmed));
    expect(await sending).toBe(NOW);
    expect(storeMessages()).toEqual([confirmed]);
    expect(await getCachedMessages(ME, SERVER, CHANNEL)).toEqual([confirmed]);
    expect(await listOutbox(ME, SERVER)).toEqual([]);
    expect(isInFlight(ME, String(NOW))).toBe(false);
  });

  it('carries the reply and the GIF fields', async () => {
    const gif = { gifUrl: 'u', gifFullUrl: 'f', gifWidth: 4, gifHeight: 3, gifAltText: 'cat' };
    void sendChannelMessage(identity, SERVER, CHANNEL, 'cat', { replyToId: 12, gif });
    await settle();
    expect(held[0]!.body).toMatchObject({ replyToId: 12, type: 'gif', ...gif });
    expect(storeMessages()[0]).toMatchObject({ replyToId: 12, type: 'gif', ...gif, status: 'pending' });
  });

  it('two sends in one millisecond get two ids and two outbox rows', async () => {
    void sendChannelMessage(identity, SERVER, CHANNEL, 'one');
    void sendChannelMessage(identity, SERVER, CHANNEL, 'two');
    await settle();
    expect((await listOutbox(ME, SERVER)).map((e) => [e.localId, e.payload.content])).toEqual([
      [String(NOW), 'one'],
      [String(NOW + 1), 'two'],
    ]);
    expect(held.map((p) => p.body.tempId)).toEqual([NOW, NOW + 1]);
    expect(storeMessages().map((m) => m.id)).toEqual([NOW, NOW + 1]);
  });

  it('a refused message stays failed without an outbox row', async () => {
    const { done: sending } = await startSend('nope');
    held[0]!.answer(jsonResponse({ error: 'Banned' }, 403));
    await sending;
    expect(storeMessages().map((m) => m.status)).toEqual(['failed']);
    expect(await listOutbox(ME, SERVER)).toEqual([]);
  });
});

describe('the answer and the echo in either order', () => {
  it.each<[string, 'echo-first' | 'answer-first', 'ok' | 'lost']>([
    ['echo before the answer', 'echo-first', 'ok'],
    ['answer before the echo', 'answer-first', 'ok'],
    ['echo before a lost answer', 'echo-first', 'lost'],
    ['a lost answer before the echo', 'answer-first', 'lost'],
  ])('%s leaves one copy and no outbox row', async (_name, order, answer) => {
    const { done: sending } = await startSend('hi');
    const post = held[0]!;
    const confirmed = serverMessageFor(post);
    const echo = () => applyIncomingChannelMessage(identity, SERVER, echoOf(confirmed, String(post.body.tempId)));
    const respond = async () => {
      post.answer(answer === 'ok' ? jsonResponse(confirmed) : new TypeError('Failed to fetch'));
      await sending;
    };
    if (order === 'echo-first') {
      await echo();
      expect(await listOutbox(ME, SERVER)).toEqual([]);
      await respond();
    } else {
      await respond();
      await echo();
    }

    const stored = messageFromEvent(echoOf(confirmed, String(post.body.tempId)));
    expect(storeMessages().map((m) => m.id)).toEqual([confirmed.id]);
    expect(storeMessages()[0]!.status).toBeUndefined();
    expect((await getCachedMessages(ME, SERVER, CHANNEL)).map((m) => [m.id, m.status])).toEqual([[confirmed.id, undefined]]);
    expect(await listOutbox(ME, SERVER)).toEqual([]);
    expect(storeMessages()[0]).toMatchObject(answer === 'ok' && order === 'answer-first' ? confirmed : stored);

    // A later flush has nothing to post.
    await flushOutbox(identity, SERVER);
    await settle();
    expect(posts()).toHaveLength(1);
  });

  it('an echo settles the outbox row even when no copy is shown', async () => {
    const { done: sending } = await startSend('hi');
    const post = held[0]!;
    const confirmed = serverMessageFor(post);
    useAppStore.getState().setChannelMessages(LIST, []);
    await applyIncomingChannelMessage(identity, SERVER, echoOf(confirmed, post.body.tempId));
    expect(await listOutbox(ME, SERVER)).toEqual([]);
    expect(storeMessages().map((m) => m.id)).toEqual([confirmed.id]);
    post.answer(new TypeError('Failed to fetch'));
    await sending;
    expect(await listOutbox(ME, SERVER)).toEqual([]);
  });

  it("another sender's message with the same temporary id does not touch our copy", async () => {
    const { done: sending } = await startSend('mine');
    const theirs: ChatMessage = { id: 900, content: 'theirs', roomId: CHANNEL, senderId: 'bob', senderName: 'Bob', timestamp: new Date(NOW).toISOString() };
    await applyIncomingChannelMessage(identity, SERVER, echoOf(theirs, NOW));
    expect(storeMessages().map((m) => [m.id, m.status])).toEqual([
      [NOW, 'pending'],
      [900, undefined],
    ]);
    expect((await listOutbox(ME, SERVER)).map((e) => e.localId)).toEqual([String(NOW)]);
    held[0]!.answer(jsonResponse(serverMessageFor(held[0]!)));
    await sending;
  });
});

describe('applyIncomingChannelMessage for other messages', () => {
  const theirs: ChatMessage = { id: 900, content: 'yo', roomId: CHANNEL, senderId: 'bob', senderName: 'Bob', timestamp: new Date(NOW).toISOString() };

  it('appends and caches a new message once', async () => {
    await applyIncomingChannelMessage(identity, SERVER, echoOf(theirs, undefined));
    await applyIncomingChannelMessage(identity, SERVER, echoOf(theirs, undefined));
    expect(storeMessages()).toHaveLength(1);
    expect(storeMessages()[0]).toMatchObject({ id: 900, type: 'text', roomId: CHANNEL });
    expect((await getCachedMessages(ME, SERVER, CHANNEL)).map((m) => [m.id, m.type])).toEqual([[900, 'text']]);
  });

  it('types the stored record from messageType', () => {
    expect(messageFromEvent({ ...echoOf(theirs, undefined), messageType: 'gif' })).toMatchObject({ type: 'gif', roomId: CHANNEL });
    expect(messageFromEvent({ ...echoOf(theirs, undefined), roomId: 'r' })).toMatchObject({ type: 'text', roomId: 'r' });
  });
});

describe('confirmReconciled', () => {
  it('drops the outbox rows and marks of copies a history merge paired', async () => {
    const { done: sending } = await startSend('lost answer');
    const post = held[0]!;
    const confirmed = serverMessageFor(post);
    post.answer(new TypeError('Failed to fetch'));
    await sending;
    expect(storeMessages()[0]!.status).toBe('failed');
    expect(await listOutbox(ME, SERVER)).toHaveLength(1);
    deferOutboxEntry(ME, String(NOW), NOW + 1000);
    claimInFlight(ME, String(NOW));

    const merged = mergeServerMessages(storeMessages(), [confirmed]);
    expect(merged.reconciled).toEqual([{ oldId: NOW, confirmed }]);
    await confirmReconciled(identity, SERVER, CHANNEL, merged.reconciled);

    expect(await listOutbox(ME, SERVER)).toEqual([]);
    expect(isInFlight(ME, String(NOW))).toBe(false);
    expect(outboxEntryNotBefore(ME, String(NOW))).toBeNull();
    await flushOutbox(identity, SERVER);
    expect(posts()).toHaveLength(1);
  });
});

describe('classifyIncomingMessage', () => {
  const at = new Date(NOW).toISOString();
  const mine = (id: number, status?: ChatMessage['status']): ChatMessage => ({
    id,
    content: 'x',
    roomId: CHANNEL,
    senderId: ME,
    senderName: 'me',
    timestamp: at,
    ...(status ? { status } : {}),
  });
  const bobs = (id: number, status?: ChatMessage['status']): ChatMessage => ({ ...mine(id, status), senderId: 'bob' });

  it.each<[string, ChatMessage[], ChatMessage, number, boolean, string]>([
    ['our echo replaces our pending copy', [mine(NOW, 'pending')], mine(5), NOW, false, 'replace'],
    ['our echo replaces our failed copy, even in history mode', [mine(NOW, 'failed')], mine(5), NOW, true, 'replace'],
    ["someone else's event never replaces our copy", [mine(NOW, 'pending')], bobs(5), NOW, false, 'append'],
    ['a confirmed message with that id is not replaced', [bobs(NOW)], mine(5), NOW, false, 'append'],
    ["a copy that is not ours is not replaced", [bobs(NOW, 'pending')], mine(5), NOW, false, 'append'],
    ['an event without a temporary id is appended', [mine(NOW, 'pending')], mine(5), NaN, false, 'append'],
    ['a loaded id is known', [bobs(5)], bobs(5), NaN, false, 'known'],
    ['in history mode anything else is held', [bobs(5)], bobs(5), NaN, true, 'hold'],
  ])('%s', (_name, loaded, record, tempId, hold, expected) => {
    expect(classifyIncomingMessage(loaded, record, tempId, ME, hold)).toBe(expected);
  });
});

describe('receiveChannelMessage in history mode', () => {
  it('adds nothing and caches nothing, but settles our outbox row', async () => {
    const { done: sending } = await startSend('while away');
    const post = held[0]!;
    const confirmed = serverMessageFor(post);
    useAppStore.getState().setChannelMessages(LIST, []);
    const { outcome, settled } = receiveChannelMessage(identity, SERVER, echoOf(confirmed, post.body.tempId), { hold: true });
    await settled;
    expect(outcome).toBe('hold');
    expect(storeMessages()).toEqual([]);
    expect(await listOutbox(ME, SERVER)).toEqual([]);
    post.answer(jsonResponse(confirmed));
    await sending;
  });
});
