// Helpers of the channel logic's tests: a small chat server behind fetch (history pages, posts,
// edits, deletions, reactions) whose answers a test can hold back or script, its socket, and the
// per-test reset of the database, outbox, store and timers.
//
// Import this module first in a test file: it installs the fake database host, which must be in
// place before anything loads the host bridge.

import { FakeSocket } from '../../foundation/testing/fakeSocket';
import { host, ME, NOW, testIdentity } from '../../foundation/testing/localDbTestHost';
import { installFakeSockets, jsonResponse, stubFetch, type RecordedRequest } from '../../foundation/testing/sessionTestKit';
import { act } from 'react';
import { afterEach, beforeEach, vi } from 'vitest';
import type { NewMessageEvent } from '../../foundation/session/socketMessages';
import type { ChatMessage } from '../../foundation/model';

export { host, ME, NOW, testIdentity };

export const SERVER = 'https://chat.example.com';
export const CHANNEL = 'general';
export const OTHER_CHANNEL = 'random';
export const BOB = 'BOBKEY';

/** Lets promise chains and the fake database run to their end (real turns of the event loop). */
export async function settle(rounds = 30): Promise<void> {
  await act(async () => {
    for (let i = 0; i < rounds; i++) await new Promise((resolve) => setImmediate(resolve));
  });
}

/** Moves the fake clock on, running its timers inside act. */
export async function advance(ms: number): Promise<void> {
  await act(async () => {
    vi.advanceTimersByTime(ms);
  });
  await settle();
}

export function iso(ms: number): string {
  return new Date(ms).toISOString();
}

/** A confirmed message of the server, `id` seconds after an hour before NOW. */
export function serverMessage(id: number, overrides: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id,
    content: `message ${id}`,
    roomId: CHANNEL,
    senderId: BOB,
    senderName: 'Bob',
    timestamp: iso(NOW - 3_600_000 + id * 1000),
    reactions: [],
    ...overrides,
  };
}

export function serverMessages(from: number, to: number, overrides: Partial<ChatMessage> = {}): ChatMessage[] {
  const list: ChatMessage[] = [];
  for (let id = from; id <= to; id++) list.push(serverMessage(id, overrides));
  return list;
}

/** The "NEW_MESSAGE" event of a stored message. */
export function newMessageEvent(message: ChatMessage, tempId?: number | string): NewMessageEvent {
  const { type, status: _status, ...rest } = message;
  return {
    ...rest,
    type: 'NEW_MESSAGE',
    channelId: message.roomId,
    ...(tempId !== undefined ? { tempId } : {}),
    messageType: type ?? 'text',
  };
}

type Answer = number | 'no answer' | unknown[];

interface HeldRequest {
  request: RecordedRequest;
  release(): void;
}

interface Rule {
  match: (request: RecordedRequest) => boolean;
  answer: Answer | 'hold';
  times: number;
}

/**
 * The chat server of the tests. History pages follow the endpoint's rules (oldest first; "since"
 * and "before" strictly; `pageSize` rows; `aroundSize` rows on each side of "around"). Rules
 * added with `script` or `hold` answer first, in the order added.
 */
export class FakeChatServer {
  messages: ChatMessage[] = [];
  pageSize = 100;
  aroundSize = 5;
  requests: RecordedRequest[] = [];
  held: HeldRequest[] = [];
  private rules: Rule[] = [];
  private nextId = 10_000;

  install(): this {
    this.requests = stubFetch((request) => this.answer(request));
    return this;
  }

  /** Answers requests matching the text (in the URL, or "METHOD url") this way, `times` times. */
  script(match: string, answer: Answer, times = 1): void {
    this.rules.push({ match: (r) => `${r.method} ${r.url}`.includes(match), answer, times });
  }

  /** Holds requests matching the text until `release` (their real answer is made then). */
  hold(match: string, times = 1): void {
    this.rules.push({ match: (r) => `${r.method} ${r.url}`.includes(match), answer: 'hold', times });
  }

  /** Releases the held requests (all, or those matching the text), in the order they came. */
  release(match?: string): void {
    const chosen = this.held.filter((h) => match === undefined || `${h.request.method} ${h.request.url}`.includes(match));
    this.held = this.held.filter((h) => !chosen.includes(h));
    for (const h of chosen) h.release();
  }

  historyRequests(): string[] {
    return this.requests
      .filter((r) => r.url.includes('/chat-history?'))
      .map((r) => decodeURIComponent(r.url.slice(r.url.indexOf('?'))));
  }

  posts(): RecordedRequest[] {
    return this.requests.filter((r) => r.method === 'POST' && r.url === `${SERVER}/messages`);
  }

  private answer(request: RecordedRequest): Promise<Response> {
    const rule = this.rules.find((r) => r.times > 0 && r.match(request));
    if (rule) {
      rule.times -= 1;
      if (rule.answer === 'hold') {
        return new Promise((resolve, reject) => {
          this.held.push({
            request,
            release: () => {
              this.realAnswer(request).then(resolve, reject);
            },
          });
        });
      }
      if (rule.answer === 'no answer') return Promise.reject(new TypeError('Failed to fetch'));
      if (typeof rule.answer === 'number') return Promise.resolve(jsonResponse({ error: `refused ${rule.answer}` }, rule.answer));
      return Promise.resolve(jsonResponse(rule.answer));
    }
    return this.realAnswer(request);
  }

  private async realAnswer(request: RecordedRequest): Promise<Response> {
    const url = new URL(request.url);
    if (request.method === 'GET' && url.pathname === '/chat-history') return jsonResponse(this.history(url.searchParams));
    if (request.method === 'POST' && url.pathname === '/messages') {
      const body = JSON.parse(String(request.body)) as Record<string, unknown>;
      const { tempId: _tempId, userId, signature: _signature, ...fields } = body;
      const message = { ...fields, id: this.nextId++, senderId: userId, reactions: [] } as unknown as ChatMessage;
      if (message.replyToId === null) delete message.replyToId;
      this.messages.push(message);
      return jsonResponse(message);
    }
    if (/^\/messages\/\d+(\/react)?$/.test(url.pathname)) return new Response(null, { status: 204 });
    return jsonResponse({ error: 'not found' }, 404);
  }

  private history(params: URLSearchParams): ChatMessage[] {
    const channel = this.messages
      .filter((m) => m.roomId === params.get('channel'))
      .sort((a, b) => Date.parse(a.timestamp) - Date.parse(b.timestamp) || a.id - b.id);
    const since = params.get('since');
    const before = params.get('before');
    const around = params.get('around');
    if (since !== null) return channel.filter((m) => Date.parse(m.timestamp) > Date.parse(since)).slice(0, this.pageSize);
    if (before !== null) {
      const older = channel.filter((m) => Date.parse(m.timestamp) < Date.parse(before));
      return older.slice(Math.max(0, older.length - this.pageSize));
    }
    if (around !== null) {
      const index = channel.findIndex((m) => m.id === Number(around));
      return index < 0 ? [] : channel.slice(Math.max(0, index - this.aroundSize), index + this.aroundSize + 1);
    }
    return channel.slice(Math.max(0, channel.length - this.pageSize));
  }
}

/** The socket of SERVER as the tests play its server side. */
export function serverSocket(): FakeSocket {
  return FakeSocket.latestFor(SERVER);
}

/**
 * Gives each test an empty database, outbox, store and socket registry, a client holding a token
 * for SERVER, and fake timers (the clock at NOW). Promise chains still run on real turns.
 */
export function useChannelTestState(): void {
  beforeEach(async () => {
    const [
      { resetLocalDbForTests },
      { resetOutboxForTests },
      { useAppStore },
      { resetHeldCopiesForTests },
    ] = await Promise.all([
      import('../../foundation/localDb/localDb'),
      import('../../foundation/localDb/outbox'),
      import('../../foundation/store/appStore'),
      import('../channel/heldCopies'),
    ]);
    host.reset();
    resetLocalDbForTests();
    resetOutboxForTests();
    resetHeldCopiesForTests();
    installFakeSockets({ [SERVER]: 'tok' });
    useAppStore.setState({ messageCache: {}, cache: {} });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    vi.setSystemTime(NOW);
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });
}

