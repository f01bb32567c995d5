// @vitest-environment happy-dom
import {
  CHANNEL,
  FakeChatServer,
  ME,
  NOW,
  SERVER,
  serverMessage,
  settle,
  testIdentity,
  useChannelTestState,
} from '../testing/channelTestKit';
import { describe, expect, it, vi } from 'vitest';
import {
  enqueueOutbox,
  getCachedMessages,
  listOutbox,
  upsertCachedMessages,
} from '../../foundation/localDb/localDb';
import { outboxEntryFor } from '../../foundation/localDb/sendChannelMessage';
import { useAppStore } from '../../foundation/store/appStore';
import { channelKey, type ChatMessage } from '../../foundation/model';
import { DELETE_FAILED_TEXT, EDIT_FAILED_TEXT, NOT_CONFIRMED_TEXT } from './channelTexts';
import {
  deleteChannelMessage,
  discardFailedMessage,
  editChannelMessage,
  reactToChannelMessage,
  retryFailedMessage,
} from './messageActions';

useChannelTestState();

const KEY = channelKey(SERVER, CHANNEL);
const identity = testIdentity();
const confirmed = serverMessage(7, { senderId: ME });
const failedCopy: ChatMessage = {
  id: NOW,
  content: 'try again',
  roomId: CHANNEL,
  senderId: ME,
  senderName: 'me',
  timestamp: new Date(NOW).toISOString(),
  status: 'failed',
};

function show(...messages: ChatMessage[]) {
  useAppStore.getState().setChannelMessages(KEY, messages);
}
const storeMessages = () => useAppStore.getState().messageCache[KEY]?.messages ?? [];

type Answer = number | 'no answer' | 'ok';

describe('edit and delete read their answers', () => {
  const script = (server: FakeChatServer, method: string, answer: Answer) => {
    if (answer !== 'ok') server.script(`${method} ${SERVER}/messages/7`, answer === 'no answer' ? 'no answer' : answer);
  };

  it.each<[string, 'PATCH' | 'DELETE', Answer, string | null]>([
    ['an accepted edit', 'PATCH', 'ok', null],
    ["a refused edit reports the server's text", 'PATCH', 403, 'refused 403'],
    ['an edit without answer reports the failure', 'PATCH', 'no answer', 'Failed to fetch'],
    ['an accepted delete', 'DELETE', 'ok', null],
    ["a refused delete reports the server's text", 'DELETE', 403, 'refused 403'],
  ])('%s', async (_name, method, answer, failure) => {
    const server = new FakeChatServer().install();
    show(confirmed);
    script(server, method, answer);
    const action =
      method === 'PATCH' ? editChannelMessage(SERVER, CHANNEL, 7, 'new text') : deleteChannelMessage(SERVER, CHANNEL, 7);
    if (failure === null) await expect(action).resolves.toBeUndefined();
    else await expect(action).rejects.toThrow(failure);
    const request = server.requests.at(-1)!;
    expect([request.method, request.url]).toEqual([method, `${SERVER}/messages/7`]);
    if (method === 'PATCH') expect(JSON.parse(String(request.body))).toEqual({ content: 'new text' });
  });

  it.each<[string, () => Promise<void>, string]>([
    ['edit', () => editChannelMessage(SERVER, CHANNEL, 7, 'x'), EDIT_FAILED_TEXT],
    ['delete', () => deleteChannelMessage(SERVER, CHANNEL, 7), DELETE_FAILED_TEXT],
  ])('a refused %s without an error text reports the fixed text', async (_name, action, text) => {
    new FakeChatServer().install();
    vi.stubGlobal('fetch', vi.fn(async () => new Response(null, { status: 500 })));
    show(confirmed);
    await expect(action()).rejects.toThrow(text);
  });

  it('no server action names an unconfirmed copy', async () => {
    const server = new FakeChatServer().install();
    show(failedCopy);
    await expect(editChannelMessage(SERVER, CHANNEL, NOW, 'x')).rejects.toThrow(NOT_CONFIRMED_TEXT);
    await expect(deleteChannelMessage(SERVER, CHANNEL, NOW)).rejects.toThrow(NOT_CONFIRMED_TEXT);
    await reactToChannelMessage(SERVER, CHANNEL, NOW, '👍');
    expect(server.requests).toEqual([]);
  });
});

describe('reactions', () => {
  it('posts the emoji and only logs a refusal', async () => {
    const server = new FakeChatServer().install();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    show(confirmed);
    server.script('/messages/7/react', 429);
    await reactToChannelMessage(SERVER, CHANNEL, 7, '🔥');
    expect(JSON.parse(String(server.requests[0]!.body))).toEqual({ emoji: '🔥' });
    expect(warn).toHaveBeenCalledWith('Failed to react to message', 7, '🔥', 429);
  });
});

describe('failed copies', () => {
  async function leaveFailed(withRow: boolean) {
    show(confirmed, failedCopy);
    await upsertCachedMessages(ME, SERVER, CHANNEL, [confirmed, failedCopy]);
    if (withRow) await enqueueOutbox(ME, outboxEntryFor(SERVER, failedCopy));
  }

  it.each([true, false])('a retry posts the copy again under its own id, at the time of the retry (outbox row kept: %s)', async (withRow) => {
    const server = new FakeChatServer().install();
    await leaveFailed(withRow);
    vi.setSystemTime(NOW + 60_000);
    expect(await retryFailedMessage(identity, SERVER, CHANNEL, NOW)).toBeUndefined();
    const body = JSON.parse(String(server.posts()[0]!.body)) as Record<string, unknown>;
    expect([body.tempId, body.content, body.roomId, body.timestamp]).toEqual([NOW, 'try again', CHANNEL, new Date(NOW + 60_000).toISOString()]);
    expect(storeMessages().map((m) => [m.content, m.status])).toEqual([
      [confirmed.content, undefined],
      ['try again', undefined],
    ]);
    expect(await listOutbox(ME, SERVER)).toEqual([]);
  });

  it('a retry signs only what was written, for the channel it was written in, with a fresh time', async () => {
    const server = new FakeChatServer().install();
    show({ ...failedCopy, roomId: 'another-channel', timestamp: '2020-01-01T00:00:00.000Z' });
    await retryFailedMessage(identity, SERVER, CHANNEL, NOW);
    const body = JSON.parse(String(server.posts()[0]!.body)) as Record<string, unknown>;
    const now = new Date(NOW).toISOString();
    expect([body.roomId, body.timestamp, body.signature]).toEqual([CHANNEL, now, `signed(${CHANNEL}:${now}:try again)`]);
  });

  it("a server's message claiming to be the user's failed copy offers no retry", async () => {
    const server = new FakeChatServer().install();
    show({ ...failedCopy, status: undefined });
    expect(await retryFailedMessage(identity, SERVER, CHANNEL, NOW)).toBeUndefined();
    expect(server.requests).toEqual([]);
  });

  it('a refused retry stays failed and reports the failure', async () => {
    const server = new FakeChatServer().install();
    await leaveFailed(false);
    server.script('POST', 403);
    expect(await retryFailedMessage(identity, SERVER, CHANNEL, NOW)).toContain('403');
    expect(storeMessages()[1]!.status).toBe('failed');
  });

  it('a discarded copy leaves the list, the cache and the outbox', async () => {
    new FakeChatServer().install();
    await leaveFailed(true);
    await discardFailedMessage(identity, SERVER, CHANNEL, NOW);
    await settle();
    expect(storeMessages().map((m) => m.id)).toEqual([7]);
    expect((await getCachedMessages(ME, SERVER, CHANNEL)).map((m) => m.id)).toEqual([7]);
    expect(await listOutbox(ME, SERVER)).toEqual([]);
  });

  it('neither retry nor discard touches a confirmed message', async () => {
    const server = new FakeChatServer().install();
    show(confirmed);
    await retryFailedMessage(identity, SERVER, CHANNEL, 7);
    await discardFailedMessage(identity, SERVER, CHANNEL, 7);
    expect(server.requests).toEqual([]);
    expect(storeMessages()).toEqual([confirmed]);
  });
});
