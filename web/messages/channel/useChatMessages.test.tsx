import {
  advance,
  BOB,
  CHANNEL,
  FakeChatServer,
  host,
  iso,
  ME,
  newMessageEvent,
  NOW,
  OTHER_CHANNEL,
  SERVER,
  serverMessage,
  serverMessages,
  serverSocket,
  settle,
  testIdentity,
  useChannelTestState,
} from '../testing/channelTestKit';
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  CACHED_MESSAGES_LIMIT,
  enqueueOutbox,
  getCachedMessages,
  listOutbox,
  upsertCachedMessages,
} from '../../foundation/localDb/localDb';
import { outboxEntryFor } from '../../foundation/localDb/sendChannelMessage';
import { useAppStore } from '../../foundation/store/appStore';
import { channelKey, type ChatMessage } from '../../foundation/model';
import { FakeNotification, installFakeNotification, setVisibility } from '../../foundation/testing/fakeNotification';
import { useTestRoot } from '../../foundation/testing/testRoot';
import {
  LOAD_HISTORY_FAILED_TEXT,
  RETURN_TO_PRESENT_FAILED_TEXT,
  SEND_GIF_FAILED_TEXT,
  SEND_MESSAGE_FAILED_TEXT,
} from './channelTexts';
import type { ChatMessages } from './chatMessagesTypes';
import { ERROR_BANNER_MS, useChatMessages } from './useChatMessages';

useChannelTestState();

const identity = testIdentity();
const KEY = channelKey(SERVER, CHANNEL);
const OTHER_KEY = channelKey(SERVER, OTHER_CHANNEL);

let result: ChatMessages;

function Probe({ channelId }: { channelId: string }) {
  result = useChatMessages({ channelId, identity, serverUrl: SERVER, socketRef: { current: null } });
  return null;
}

const entry = (key = KEY) => useAppStore.getState().messageCache[key];
const ids = (key = KEY) => (entry(key)?.messages ?? []).map((m) => m.id);
const range = (from: number, to: number) => serverMessages(from, to).map((m) => m.id);

function mine(tempId: number, content: string, extra: Partial<ChatMessage> = {}): ChatMessage {
  return { id: tempId, content, roomId: CHANNEL, senderId: ME, senderName: 'me', timestamp: iso(tempId), ...extra };
}

describe('useChatMessages', () => {
  const view = useTestRoot();
  let server: FakeChatServer;

  beforeEach(() => {
    server = new FakeChatServer().install();
  });

  async function open(channelId = CHANNEL) {
    view.render(<Probe channelId={channelId} />);
    await settle();
    act(() => serverSocket().accept());
    await settle();
  }

  async function switchTo(channelId: string) {
    view.render(<Probe channelId={channelId} />);
    await settle();
  }

  function deliver(message: unknown) {
    act(() => serverSocket().deliver(message));
  }

  async function reconnect() {
    act(() => serverSocket().drop());
    await advance(60_000);
    act(() => serverSocket().accept());
    await settle();
  }

  async function call<T>(operation: () => Promise<T>): Promise<T> {
    let value!: Promise<T>;
    act(() => {
      value = operation();
      // A rejection is the caller's to check after the turns below; until then it is not
      // unhandled. The handler goes on at once, before anything can run in between.
      value.catch(() => undefined);
    });
    await settle();
    return value;
  }

  describe('first load', () => {
    it('shows the cached rows at once, then the newest page', async () => {
      server.messages = serverMessages(1, 150);
      await upsertCachedMessages(ME, SERVER, CHANNEL, serverMessages(140, 145));
      server.hold('/chat-history');
      view.render(<Probe channelId={CHANNEL} />);
      expect(result.isLoading).toBe(true);
      await settle();
      expect(result.messages.map((m) => m.id)).toEqual(range(140, 145));
      expect(result.isLoading).toBe(false);
      // Cached messages are there, so the history load is a catch-up from the newest one.
      expect(server.historyRequests()).toEqual([`?channel=${CHANNEL}&since=${serverMessage(145).timestamp}`]);
      server.release();
      await settle();
      expect(ids()).toEqual(range(140, 150));
    });

    it('is loading while the first page is on its way, also when only a copy on its way is shown', async () => {
      server.messages = serverMessages(1, 3);
      await upsertCachedMessages(ME, SERVER, CHANNEL, [mine(NOW, 'on its way', { status: 'pending' })]);
      server.hold('/chat-history');
      await open();
      expect(server.historyRequests()).toEqual([`?channel=${CHANNEL}`]);
      expect(result.isLoading).toBe(true);
      server.release();
      await settle();
      expect(result.isLoading).toBe(false);
      expect(ids().slice(0, 3)).toEqual(range(1, 3));
    });

    it('shows the first page while its rows are still being written to the local cache', async () => {
      server.messages = serverMessages(1, 5);
      let release = () => {};
      const written = new Promise<void>((resolve) => (release = resolve));
      host.holdWhen = (call) => (/INSERT/i.test(call.sql) && /cached_messages/.test(call.sql) ? written : null);
      view.render(<Probe channelId={CHANNEL} />);
      await settle();
      expect([result.isLoading, result.messages.map((m) => m.id)]).toEqual([false, range(1, 5)]);
      release();
      await settle();
      expect((await getCachedMessages(ME, SERVER, CHANNEL)).map((m) => m.id)).toEqual(range(1, 5));
    });

    it('keeps a message that a page lists twice once', async () => {
      server.messages = [...serverMessages(1, 3), serverMessage(2, { content: 'again' })];
      await open();
      expect(result.messages.map((m) => [m.id, m.content])).toEqual([
        [1, 'message 1'],
        [2, 'message 2'],
        [3, 'message 3'],
      ]);
    });

    it('reads a bounded number of cached rows', async () => {
      await upsertCachedMessages(ME, SERVER, CHANNEL, serverMessages(1, CACHED_MESSAGES_LIMIT + 20));
      server.hold('/chat-history');
      await open();
      expect(ids()).toEqual(range(21, CACHED_MESSAGES_LIMIT + 20));
    });

    it('without cache or store loads the newest page and writes it to the cache', async () => {
      server.messages = serverMessages(1, 150);
      await open();
      expect(server.historyRequests()).toEqual([`?channel=${CHANNEL}`]);
      expect(ids()).toEqual(range(51, 150));
      expect((await getCachedMessages(ME, SERVER, CHANNEL)).map((m) => m.id)).toEqual(range(51, 150));
    });

    it('keeps what arrived while the first page was on its way', async () => {
      server.messages = serverMessages(1, 10);
      server.hold('/chat-history');
      await open();
      deliver(newMessageEvent(serverMessage(11)));
      deliver(newMessageEvent(serverMessage(5)));
      server.release();
      await settle();
      expect(ids()).toEqual(range(1, 11));
    });

    it('shows the load failure with a retry; the failure stays until a load succeeds', async () => {
      server.messages = serverMessages(1, 3);
      server.script('/chat-history', 503);
      await open();
      expect([result.isLoading, result.loadError, result.errorBanner]).toEqual([false, LOAD_HISTORY_FAILED_TEXT, LOAD_HISTORY_FAILED_TEXT]);
      await advance(ERROR_BANNER_MS);
      expect([result.loadError, result.errorBanner]).toEqual([LOAD_HISTORY_FAILED_TEXT, null]);
      act(() => result.retryLoad());
      await settle();
      expect([result.loadError, ids()]).toEqual([null, range(1, 3)]);
    });

    it('a request without answer is a load failure too', async () => {
      server.script('/chat-history', 'no answer');
      await open();
      expect(result.loadError).toBe(LOAD_HISTORY_FAILED_TEXT);
    });

    it('blanks the text of deleted messages unless the server shows them', async () => {
      server.messages = [serverMessage(1, { content: 'gone', deletedAt: iso(NOW) }), serverMessage(2)];
      await open();
      expect(result.messages.map((m) => m.content)).toEqual(['', 'message 2']);
      expect((await getCachedMessages(ME, SERVER, CHANNEL)).map((m) => m.content)).toEqual(['', 'message 2']);
    });
  });

  describe('catch-up after a reconnect', () => {
    it('pages on from the newest confirmed message until a short page', async () => {
      server.messages = serverMessages(1, 20);
      await open();
      // Our own copy with a clock ahead of the server's must not move the cursor.
      useAppStore.getState().appendMessage(KEY, mine(NOW + 600_000, 'ahead', { status: 'failed' }));
      server.messages.push(...serverMessages(21, 270));
      await reconnect();
      expect(server.historyRequests().slice(1)).toEqual([
        `?channel=${CHANNEL}&since=${serverMessage(20).timestamp}`,
        `?channel=${CHANNEL}&since=${serverMessage(120).timestamp}`,
        `?channel=${CHANNEL}&since=${serverMessage(220).timestamp}`,
      ]);
      expect(ids().filter((id) => id < NOW)).toEqual(range(1, 270));
    });

    it('an answer that is not OK changes nothing', async () => {
      server.messages = serverMessages(1, 5);
      await open();
      server.script('/chat-history', 500);
      await reconnect();
      expect([ids(), result.errorBanner]).toEqual([range(1, 5), null]);
    });

    it('makes one request while the list shows the past', async () => {
      server.messages = serverMessages(1, 500);
      server.aroundSize = 2;
      await open();
      await call(() => result.jumpToMessage(30));
      expect(ids()).toEqual(range(28, 32));
      server.pageSize = 3;
      await reconnect();
      expect(server.historyRequests().at(-1)).toBe(`?channel=${CHANNEL}&since=${serverMessage(32).timestamp}`);
      expect([ids(), result.viewingHistory]).toEqual([range(28, 35), true]);
    });
  });

  describe('older pages', () => {
    it('prepends the page before the oldest message and writes it to the cache', async () => {
      server.messages = serverMessages(1, 150);
      await open();
      await call(() => result.fetchOlderMessages());
      expect(ids()).toEqual(range(1, 150));
      expect(result.hasMoreHistory).toBe(true);
      expect((await getCachedMessages(ME, SERVER, CHANNEL, 1000)).length).toBe(150);
    });

    it.each<[string, unknown[] | number, boolean]>([
      ['an empty page ends the history', [], false],
      ['a page of known messages ends the history', [serverMessage(60)], false],
      ['an answer that is not OK leaves it open', 500, true],
      ['an answer that is no list leaves it open', { rows: [] } as never, true],
    ])('%s', async (_name, answer, more) => {
      server.messages = serverMessages(51, 150);
      await open();
      server.script('before=', answer);
      await call(() => result.fetchOlderMessages());
      expect([result.hasMoreHistory, result.isLoadingOlder, ids()]).toEqual([more, false, range(51, 150)]);
    });

    it('runs one request at a time and shows that it runs', async () => {
      server.messages = serverMessages(1, 150);
      await open();
      server.hold('before=');
      act(() => {
        void result.fetchOlderMessages();
        void result.fetchOlderMessages();
      });
      await settle();
      expect(result.isLoadingOlder).toBe(true);
      expect(server.historyRequests().filter((q) => q.includes('before='))).toHaveLength(1);
      server.release();
      await settle();
      expect(result.isLoadingOlder).toBe(false);
    });

    it('a request without answer fails to the caller and frees the guard', async () => {
      server.messages = serverMessages(1, 150);
      await open();
      server.script('before=', 'no answer');
      await expect(call(() => result.fetchOlderMessages())).rejects.toThrow('Failed to fetch');
      await call(() => result.fetchOlderMessages());
      expect(ids()).toEqual(range(1, 150));
    });
  });

  describe('the history window', () => {
    /** Opens the channel of 600 messages and pages back to message 101. */
    async function pagedBack() {
      server.messages = serverMessages(1, 600);
      await open();
      for (let page = 0; page < 4; page++) await call(() => result.fetchOlderMessages());
      expect(ids()).toEqual(range(101, 600));
    }

    it('back at the newest, keeps the newest 200 and pages the older ones in again', async () => {
      await pagedBack();
      let trimmed = false;
      act(() => {
        trimmed = result.trimHistory();
      });
      expect([trimmed, ids(), result.hasMoreHistory]).toEqual([true, range(401, 600), true]);
      await call(() => result.fetchOlderMessages());
      expect(server.historyRequests().at(-1)).toBe(`?channel=${CHANNEL}&before=${serverMessage(401).timestamp}`);
      expect(ids()).toEqual(range(301, 600));
    });

    it('keeps every message while an older page is on its way', async () => {
      await pagedBack();
      server.hold('before=');
      act(() => void result.fetchOlderMessages());
      await settle();
      act(() => void result.trimHistory());
      expect(ids()).toEqual(range(101, 600));
      server.release();
      await settle();
      expect(ids()).toEqual(range(1, 600));
    });

    it('keeps every message while history is shown', async () => {
      server.messages = serverMessages(1, 1_000);
      server.aroundSize = 5;
      await open();
      expect(await call(() => result.jumpToMessage(30))).toBe(true);
      expect(result.viewingHistory).toBe(true);
      // Forward pages have brought the list close to the present.
      act(() => useAppStore.getState().replaceChannelMessages(KEY, serverMessages(25, 990)));
      act(() => void result.trimHistory());
      expect(ids()).toEqual(range(25, 990));
    });

    it('a channel the pane leaves keeps only its newest messages', async () => {
      await pagedBack();
      await switchTo(OTHER_CHANNEL);
      expect(ids()).toEqual(range(401, 600));
      await switchTo(CHANNEL);
      expect([result.messages.length, result.hasMoreHistory]).toEqual([200, true]);
    });
  });

  describe('a channel switch', () => {
    it("an older page of the previous channel never sets the new channel's flags", async () => {
      server.messages = [...serverMessages(1, 150), ...serverMessages(1001, 1010, { roomId: OTHER_CHANNEL })];
      await open();
      server.hold('before=');
      act(() => void result.fetchOlderMessages());
      await settle();
      expect(result.isLoadingOlder).toBe(true);
      await switchTo(OTHER_CHANNEL);
      expect([result.isLoadingOlder, result.hasMoreHistory]).toEqual([false, true]);
      // The other channel asks for its own older page meanwhile; the first channel's answer
      // ends the history of the first channel only.
      server.script(`channel=${OTHER_CHANNEL}&before=`, []);
      server.script(`channel=${CHANNEL}&before=`, []);
      await call(() => result.fetchOlderMessages());
      expect(result.hasMoreHistory).toBe(false);
      server.release();
      await settle();
      expect(ids(KEY)).toEqual(range(1, 150));
      await switchTo(CHANNEL);
      expect([result.hasMoreHistory, result.isLoadingOlder]).toEqual([true, false]);
      expect(result.messages.map((m) => m.id)).toEqual(range(1, 150));
    });

    it("a first page of the previous channel lands in that channel's entry only", async () => {
      server.messages = [...serverMessages(1, 5), ...serverMessages(1001, 1003, { roomId: OTHER_CHANNEL })];
      server.hold(`channel=${CHANNEL}`);
      await open();
      expect(result.isLoading).toBe(true);
      await switchTo(OTHER_CHANNEL);
      expect([result.isLoading, ids(OTHER_KEY)]).toEqual([false, [1001, 1002, 1003]]);
      server.release();
      await settle();
      expect([result.isLoading, result.messages.map((m) => m.id)]).toEqual([false, [1001, 1002, 1003]]);
      expect(ids(KEY)).toEqual(range(1, 5));
    });

    it('a stored channel shows at once and catches up; typing in another channel is not shown', async () => {
      server.messages = [...serverMessages(1, 5), ...serverMessages(1001, 1003, { roomId: OTHER_CHANNEL })];
      await open();
      await switchTo(OTHER_CHANNEL);
      deliver({ type: 'TYPING', channelId: CHANNEL, username: 'Bob' });
      expect(result.typingUser).toBeNull();
      server.messages.push(serverMessage(6));
      server.hold(`channel=${CHANNEL}`);
      await switchTo(CHANNEL);
      expect([result.isLoading, result.messages.map((m) => m.id), result.typingUser]).toEqual([false, range(1, 5), null]);
      server.release();
      await settle();
      expect(ids()).toEqual(range(1, 6));
    });
  });

  describe('history mode', () => {
    // Three older pages reach back to message 101.
    beforeEach(() => {
      server.messages = serverMessages(1, 500);
      server.aroundSize = 5;
    });

    it('a jump to a loaded message resolves at once', async () => {
      await open();
      expect(await call(() => result.jumpToMessage(450))).toBe(true);
      expect(server.historyRequests()).toHaveLength(1);
    });

    it('a jump a few pages back reaches the message through older pages', async () => {
      await open();
      expect(await call(() => result.jumpToMessage(220))).toBe(true);
      expect([result.viewingHistory, ids()[0]]).toEqual([false, 201]);
    });

    it('a jump that three older pages do not reach shows the stretch around it', async () => {
      await open();
      expect(await call(() => result.jumpToMessage(30))).toBe(true);
      expect(server.historyRequests().filter((q) => q.includes('before='))).toHaveLength(3);
      expect([ids(), result.viewingHistory, result.newMessagesWhileAway]).toEqual([range(25, 35), true, 0]);
    });

    it('an unknown message resolves false and leaves the list', async () => {
      server.messages = serverMessages(1, 10);
      await open();
      expect(await call(() => result.jumpToMessage(9999))).toBe(false);
      expect([ids(), result.viewingHistory]).toEqual([range(1, 10), false]);
    });

    it('counts new messages, shows no sent copy, and counts its echo', async () => {
      await open();
      await call(() => result.jumpToMessage(30));
      deliver(newMessageEvent(serverMessage(501)));
      server.hold('POST');
      act(() => void result.sendMessage('while away', null));
      await settle();
      expect([ids(), result.newMessagesWhileAway]).toEqual([range(25, 35), 1]);
      server.release();
      await settle();
      const tempId = (JSON.parse(String(server.posts()[0]!.body)) as { tempId: number }).tempId;
      deliver(newMessageEvent(server.messages.at(-1)!, tempId));
      expect([ids(), result.newMessagesWhileAway]).toEqual([range(25, 35), 2]);
    });

    it('an echo of a shown pending copy replaces it even in history mode', async () => {
      await open();
      await call(() => result.jumpToMessage(30));
      const copy = mine(NOW, 'mine', { status: 'pending' });
      useAppStore.getState().appendMessage(KEY, copy);
      deliver(newMessageEvent(serverMessage(501, { senderId: ME, content: 'mine' }), NOW));
      expect([ids().at(-1), result.newMessagesWhileAway]).toEqual([501, 0]);
    });

    it('forward pages: a full page is merged, a short one returns to the present', async () => {
      await open();
      await call(() => result.jumpToMessage(30));
      server.aroundSize = 5;
      server.pageSize = 100;
      await call(() => result.fetchNewerMessages());
      expect([ids().at(-1), result.viewingHistory]).toEqual([135, true]);
      await call(() => result.fetchNewerMessages());
      await call(() => result.fetchNewerMessages());
      await call(() => result.fetchNewerMessages());
      expect([ids().at(-1), result.viewingHistory]).toEqual([435, true]);
      deliver(newMessageEvent(serverMessage(501)));
      server.messages.push(serverMessage(501));
      await call(() => result.fetchNewerMessages());
      expect([ids(), result.viewingHistory, result.newMessagesWhileAway]).toEqual([range(402, 501), false, 0]);
    });

    it('a forward page of known messages changes nothing', async () => {
      await open();
      await call(() => result.jumpToMessage(30));
      server.script('since=', [serverMessage(31)]);
      await call(() => result.fetchNewerMessages());
      expect([ids(), result.viewingHistory]).toEqual([range(25, 35), true]);
    });

    it('a failed return to the present keeps the list and the mode', async () => {
      await open();
      await call(() => result.jumpToMessage(30));
      server.script('/chat-history', 502);
      await call(() => result.returnToPresent());
      expect([ids(), result.viewingHistory, result.errorBanner]).toEqual([range(25, 35), true, RETURN_TO_PRESENT_FAILED_TEXT]);
    });

    it('a send refused while away shows its failure and comes back with the present', async () => {
      await open();
      await call(() => result.jumpToMessage(30));
      server.script('POST', 403);
      await call(() => result.sendMessage('refused', null));
      expect(result.errorBanner).toBe(SEND_MESSAGE_FAILED_TEXT);
      await call(() => result.returnToPresent());
      expect(result.messages.at(-1)).toMatchObject({ content: 'refused', status: 'failed' });
      expect(result.viewingHistory).toBe(false);
    });
  });

  describe('sending', () => {
    it.each(['echo first', 'answer first'])('the echo and the POST answer leave one copy (%s)', async (order) => {
      await open();
      server.hold('POST');
      let sending!: Promise<void>;
      act(() => {
        sending = result.sendMessage('hello', null);
      });
      await settle();
      const [copy] = result.messages;
      expect(copy).toMatchObject({ content: 'hello', status: 'pending', senderId: ME, roomId: CHANNEL });
      const tempId = copy!.id;
      const echo = () => deliver(newMessageEvent({ ...server.messages.at(-1)!, roomId: CHANNEL }, tempId));
      if (order === 'echo first') {
        server.release();
        // The stored message exists once the server handles the post; deliver its echo before the answer reads.
        echo();
        await settle();
      } else {
        server.release();
        await settle();
        echo();
        await settle();
      }
      await sending;
      expect(result.messages.map((m) => [m.content, m.status])).toEqual([['hello', undefined]]);
      expect(await listOutbox(ME, SERVER)).toEqual([]);
      expect(server.posts()).toHaveLength(1);
    });

    it("another member's message carrying our temporary id does not replace our copy", async () => {
      await open();
      server.hold('POST');
      act(() => void result.sendMessage('mine', null));
      await settle();
      const tempId = result.messages[0]!.id;
      deliver(newMessageEvent(serverMessage(77, { content: 'theirs' }), tempId));
      expect(result.messages.map((m) => [m.id, m.content, m.status])).toEqual([
        [tempId, 'mine', 'pending'],
        [77, 'theirs', undefined],
      ]);
      expect((await listOutbox(ME, SERVER)).map((e) => e.localId)).toEqual([String(tempId)]);
      server.release();
      await settle();
    });

    it('rewrites media links, and a failure shows the failure text', async () => {
      await open();
      server.script('POST', 500);
      await call(() => result.sendMessage('see https://youtu.be/dQw4w9WgXcQ', 12));
      const body = JSON.parse(String(server.posts()[0]!.body)) as Record<string, unknown>;
      expect([body.content, body.replyToId]).toEqual(['see https://www.youtube.com/watch?v=dQw4w9WgXcQ', 12]);
      expect([result.messages[0]!.status, result.errorBanner]).toEqual(['failed', SEND_MESSAGE_FAILED_TEXT]);
      expect((await listOutbox(ME, SERVER)).length).toBe(1);
      await advance(ERROR_BANNER_MS);
      expect(result.errorBanner).toBeNull();
    });

    it('sends a GIF as its alternative text with its fields', async () => {
      await open();
      server.script('POST', 'no answer');
      const gif = { id: 'g', altText: 'cat', gifUrl: 'p.gif', gifFullUrl: 'f.gif', gifWidth: 4, gifHeight: 3 };
      await call(() => result.sendGif(gif, null));
      expect(JSON.parse(String(server.posts()[0]!.body))).toMatchObject({
        content: 'cat',
        type: 'gif',
        gifUrl: 'p.gif',
        gifFullUrl: 'f.gif',
        gifWidth: 4,
        gifHeight: 3,
        gifAltText: 'cat',
      });
      expect(result.errorBanner).toBe(SEND_GIF_FAILED_TEXT);
    });

    it('a failed copy can be sent again or dropped', async () => {
      await open();
      server.script('POST', 500, 2);
      await call(() => result.sendMessage('one', null));
      await call(() => result.sendMessage('two', null));
      const [first, second] = result.messages;
      await advance(ERROR_BANNER_MS);
      await call(() => result.retryMessage(first!.id));
      await call(() => result.discardMessage(second!.id));
      expect(result.messages.map((m) => [m.content, m.status])).toEqual([['one', undefined]]);
      expect(await listOutbox(ME, SERVER)).toEqual([]);
    });
  });

  describe('settling local copies', () => {
    it.each<[string, ChatMessage[], [string, string | undefined][]]>([
      ['a pending copy without outbox row becomes failed', [], [['lost', 'failed']]],
      ['unless the server holds it, which takes its place', [serverMessage(50, { senderId: ME, content: 'lost', timestamp: iso(NOW - 5_000) })], [['lost', undefined]]],
    ])('%s', async (_name, onServer, expected) => {
      server.messages = onServer;
      await upsertCachedMessages(ME, SERVER, CHANNEL, [mine(NOW - 10_000, 'lost', { status: 'pending' })]);
      await open();
      expect(result.messages.map((m) => [m.content, m.status])).toEqual(expected);
      expect((await getCachedMessages(ME, SERVER, CHANNEL)).map((m) => [m.content, m.status])).toEqual(expected);
    });

    it('a copy with an outbox row stays pending for the flusher', async () => {
      const copy = mine(NOW - 10_000, 'queued', { status: 'pending' });
      await upsertCachedMessages(ME, SERVER, CHANNEL, [copy]);
      await enqueueOutbox(ME, outboxEntryFor(SERVER, copy));
      await open();
      expect(result.messages.map((m) => m.status)).toEqual(['pending']);
    });
  });

  describe('live events', () => {
    beforeEach(() => {
      server.messages = serverMessages(1, 3);
    });

    it('appends a new message once, and ignores other channels', async () => {
      await open();
      deliver(newMessageEvent(serverMessage(4)));
      deliver(newMessageEvent(serverMessage(4)));
      deliver(newMessageEvent(serverMessage(5, { roomId: OTHER_CHANNEL })));
      expect(ids()).toEqual(range(1, 4));
      await settle();
      expect((await getCachedMessages(ME, SERVER, CHANNEL)).map((m) => m.id)).toEqual(range(1, 4));
    });

    it.each<[string, string, number]>([
      ['a mention of the viewer raises a notice', `hey @${ME}`, 1],
      ['a role mention does not', 'hey @role:admins', 0],
      ['nor does @everyone', 'hey @everyone', 0],
    ])('%s', async (_name, content, notices) => {
      installFakeNotification();
      setVisibility('hidden');
      await open();
      deliver(newMessageEvent(serverMessage(4, { content, senderName: 'Bob' })));
      expect(FakeNotification.shown.map((n) => n.title)).toEqual(notices ? ['Bob mentioned you'] : []);
      setVisibility('visible');
    });

    it('applies reactions, edits and deletions to the store and the cache', async () => {
      await open();
      deliver({ type: 'REACTION_UPDATED', channelId: CHANNEL, messageId: 2, emoji: '👍', userPublicKey: BOB, action: 'add' });
      deliver({ type: 'REACTION_UPDATED', channelId: CHANNEL, messageId: 2, emoji: '👍', userPublicKey: ME, action: 'add' });
      deliver({ type: 'REACTION_UPDATED', channelId: CHANNEL, messageId: 2, emoji: '👍', userPublicKey: BOB, action: 'remove' });
      deliver({ type: 'MESSAGE_EDITED', channelId: CHANNEL, id: 1, content: 'better', editedAt: iso(NOW) });
      deliver({ type: 'MESSAGE_DELETED', channelId: CHANNEL, id: 3 });
      await settle();
      const expected = [
        ['better', iso(NOW), undefined, []],
        ['message 2', undefined, undefined, [{ emoji: '👍', count: 1, users: [ME] }]],
        ['', undefined, iso(NOW), []],
      ];
      const view = (list: ChatMessage[]) => list.map((m) => [m.content, m.editedAt, m.deletedAt, m.reactions]);
      expect(view(result.messages)).toEqual(expected);
      expect(view(await getCachedMessages(ME, SERVER, CHANNEL))).toEqual(expected);
    });

    it("leaves the user's unsent copy to the user: the server's edits, deletions and reactions name only its own messages", async () => {
      await open();
      server.script('POST', 400);
      await call(() => result.sendMessage('mine', null));
      const copy = result.messages.at(-1)!;
      expect(copy.status).toBe('failed');
      deliver({ type: 'MESSAGE_EDITED', channelId: CHANNEL, id: copy.id, content: 'written by the server', editedAt: iso(NOW) });
      deliver({ type: 'REACTION_UPDATED', channelId: CHANNEL, messageId: copy.id, emoji: '👍', userPublicKey: BOB, action: 'add' });
      deliver({ type: 'MESSAGE_DELETED', channelId: CHANNEL, id: copy.id });
      await settle();
      expect(result.messages.at(-1)).toEqual(copy);
      expect((await getCachedMessages(ME, SERVER, CHANNEL)).at(-1)).toEqual(copy);
    });

    it('keeps the text of a deleted message where the server shows deleted messages', async () => {
      useAppStore.getState().setShowDeletedMessages(SERVER, true);
      await open();
      deliver({ type: 'MESSAGE_DELETED', channelId: CHANNEL, id: 3 });
      expect(result.messages[2]).toMatchObject({ content: 'message 3', deletedAt: iso(NOW) });
    });

    it('shows who types for 2,500 ms after each event, never the viewer', async () => {
      await open();
      deliver({ type: 'TYPING', channelId: CHANNEL, username: 'me' });
      expect(result.typingUser).toBeNull();
      deliver({ type: 'TYPING', channelId: CHANNEL, username: 'Bob' });
      await advance(2_000);
      deliver({ type: 'TYPING', channelId: CHANNEL, username: 'Ann' });
      expect(result.typingUser).toBe('Ann');
      // The earlier event's timer still runs out.
      await advance(500);
      expect(result.typingUser).toBeNull();
      await advance(2_000);
      deliver({ type: 'TYPING', channelId: CHANNEL, username: 'Ann' });
      await advance(2_499);
      expect(result.typingUser).toBe('Ann');
      await advance(1);
      expect(result.typingUser).toBeNull();
    });
  });

  it('indexes the loaded messages for reply targets', async () => {
    server.messages = serverMessages(1, 3);
    await open();
    expect(result.messageById.get(2)).toBe(result.messages[1]);
  });

  it('leaves timers of a closed pane behind it', async () => {
    server.messages = serverMessages(1, 3);
    await open();
    deliver({ type: 'TYPING', channelId: CHANNEL, username: 'Bob' });
    view.remount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
