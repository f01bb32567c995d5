// @vitest-environment happy-dom
// Seeded random runs of the whole send road against a small model of a chat server: sends, every
// kind of answer to a post (accepted, refused, server errors, rate limits, connections cut before
// or after the server stored the message), echoes before and after the answers, flushes, and page
// reloads that keep only the database. At the end every message must be on the server exactly
// once, except those the server refused for good, which must not be there at all.
//
// The model delivers a stored message to the page before the page's next flush: as the echo while
// the page lives, or through the history load a reloaded page does when it opens the channel.
// Under that condition a lost answer is never posted twice.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostCommandName } from '../host/hostCommands';
import type { NewMessageEvent } from '../session/socketMessages';
import type { ChatMessage, Identity } from '../model';
import { mulberry32 } from '../testing/seededRandom';
import { FakeLocalDbHost } from '../testing/fakeLocalDbHost';

const db = new FakeLocalDbHost();
window.__VOSTRAL__ = {
  invoke: (command, args) => db.invoke(command as HostCommandName, args as Record<string, unknown>),
  windowLabel: 'main',
};

const ME = 'PUBKEY';
const SERVER = 'https://chat.example.com';
const CHANNEL = 'general';
const identity: Identity = {
  publicKey: ME,
  username: 'me',
  encryptionPublicKey: '',
  servers: [{ id: '1', name: 'Chat', url: SERVER }],
  sessionTokens: { [SERVER]: 'tok' },
  favGifs: [],
};

function randomSource(seed: number) {
  const next = mulberry32(seed);
  return {
    next,
    int: (n: number) => Math.floor(next() * n),
    chance: (p: number) => next() < p,
    pick<T>(items: readonly T[]): T {
      return items[Math.floor(next() * items.length)]!;
    },
    weighted<T>(choices: ReadonlyArray<readonly [T, number]>): T {
      const total = choices.reduce((sum, [, weight]) => sum + weight, 0);
      let roll = next() * total;
      for (const [value, weight] of choices) {
        roll -= weight;
        if (roll < 0) return value;
      }
      return choices[choices.length - 1]![0];
    },
  };
}

async function settle(rounds: number): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((resolve) => setImmediate(resolve));
}

type Outcome = 'ok' | 'refused' | 'bad-request' | 'server-error' | 'unavailable' | 'timeout' | 'rate-limited' | 'cut-before' | 'cut-after';

const OUTCOMES: ReadonlyArray<readonly [Outcome, number]> = [
  ['ok', 30],
  ['cut-after', 14],
  ['cut-before', 8],
  ['server-error', 8],
  ['unavailable', 5],
  ['timeout', 6],
  ['rate-limited', 8],
  ['refused', 4],
  ['bad-request', 3],
];

interface PostBody {
  content: string;
  tempId: number;
  timestamp: string;
  userId: string;
  senderName: string;
  roomId: string;
}

interface HeldPost {
  body: PostBody;
  /** The server stored the message before answering. */
  committed: boolean;
  answer(outcome: Outcome): void;
}

/** The chat server: what it stored, the posts waiting for an answer, the echoes on their way. */
class ServerModel {
  stored: ChatMessage[] = [];
  held: HeldPost[] = [];
  echoes: NewMessageEvent[] = [];
  refusedContents = new Set<string>();
  /** While the page is going away its posts reach the server or not, and are never answered. */
  dying = false;
  autoAnswer = false;
  private nextId = 1;

  constructor(private readonly random: ReturnType<typeof randomSource>) {}

  store(body: PostBody): ChatMessage {
    const message: ChatMessage = {
      id: this.nextId++,
      content: body.content,
      roomId: body.roomId,
      senderId: body.userId,
      senderName: body.senderName,
      timestamp: new Date(Date.now()).toISOString(),
    };
    this.stored.push(message);
    const { roomId: _roomId, type: _type, ...rest } = message;
    this.echoes.push({ ...rest, type: 'NEW_MESSAGE', channelId: body.roomId, tempId: String(body.tempId) });
    return message;
  }

  readonly fetch = (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const url = String(input);
    if (url.startsWith(`${SERVER}/chat-history?`) && (init.method ?? 'GET') === 'GET') return Promise.resolve(this.history(url));
    if (url !== `${SERVER}/messages` || init.method !== 'POST') return Promise.reject(new Error(`unexpected ${url}`));
    const body = JSON.parse(String(init.body)) as PostBody;
    if (this.dying) {
      if (this.random.chance(0.5)) this.store(body);
      return new Promise<Response>(() => undefined);
    }
    return new Promise<Response>((resolve, reject) => {
      const post: HeldPost = {
        body,
        committed: false,
        answer: (outcome) => {
          const storeOnce = () => (post.committed ? this.stored.find((m) => m.content === body.content)! : this.store(body));
          const json = (value: unknown, status: number, headers: Record<string, string> = {}) =>
            resolve(new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json', ...headers } }));
          switch (outcome) {
            case 'ok':
              return json(storeOnce(), 200);
            case 'refused':
              this.refusedContents.add(body.content);
              return json({ error: 'You are banned' }, 403);
            case 'bad-request':
              this.refusedContents.add(body.content);
              return resolve(new Response(null, { status: 400 }));
            case 'server-error':
              return json({ error: 'boom' }, 500);
            case 'unavailable':
              return resolve(new Response('<html>', { status: 503, headers: { 'Retry-After': '2' } }));
            case 'timeout':
              return resolve(new Response(null, { status: 408 }));
            case 'rate-limited': {
              const retryAfter = this.random.pick(['0', '1', '3', new Date(Date.now() + 4000).toUTCString(), '']);
              return json({ error: 'Too many requests' }, 429, retryAfter ? { 'Retry-After': retryAfter } : {});
            }
            case 'cut-before':
              return reject(new TypeError('Failed to fetch'));
            case 'cut-after':
              storeOnce();
              return reject(new TypeError('Failed to fetch'));
          }
        },
      };
      if (this.autoAnswer) post.answer('ok');
      else this.held.push(post);
    });
  };

  /** The "since" page of the history endpoint (pages of 100, strictly after the time). */
  history(url: string): Response {
    const since = Date.parse(new URL(url).searchParams.get('since') ?? '');
    const page = this.stored.filter((m) => !(Date.parse(m.timestamp) <= since)).slice(0, 100);
    return new Response(JSON.stringify(page), { status: 200, headers: { 'Content-Type': 'application/json' } });
  }

  takeHeld(index: number): HeldPost {
    return this.held.splice(index, 1)[0]!;
  }

  /** Stores a waiting post's message now; its answer comes later. */
  commit(post: HeldPost): void {
    if (post.committed) return;
    post.committed = true;
    this.store(post.body);
  }
}

interface Page {
  localDb: typeof import('./localDb');
  outbox: typeof import('./outbox');
  road: typeof import('./sendChannelMessage');
  merge: typeof import('./messageMerge');
  appStore: typeof import('../store/appStore');
  types: typeof import('../model');
}

/** A fresh page: every module and its memory anew, the database as it was. */
async function loadPage(): Promise<Page> {
  vi.resetModules();
  const [localDb, outbox, road, merge, appStore, types, api] = await Promise.all([
    import('./localDb'),
    import('./outbox'),
    import('./sendChannelMessage'),
    import('./messageMerge'),
    import('../store/appStore'),
    import('../model'),
    import('../session/apiClient'),
  ]);
  api.configureClient({
    publicKey: ME,
    signChallenge: async () => 'unused',
    getSessionToken: () => 'tok',
    setSessionToken: () => undefined,
    onSessionExpired: () => undefined,
  });
  return { localDb, outbox, road, merge, appStore, types };
}

/** What the channel logic does when a page opens the channel: cache first, then the server's history. */
async function openChannel(page: Page, server: ServerModel): Promise<void> {
  const key = page.types.channelKey(SERVER, CHANNEL);
  const store = page.appStore.useAppStore.getState();
  const cached = await page.localDb.getCachedMessages(ME, SERVER, CHANNEL);
  store.setChannelMessages(key, cached);
  const merged = page.merge.mergeServerMessages(cached, server.stored.slice());
  store.replaceChannelMessages(key, merged.messages);
  const known = new Set(cached.map((m) => m.id));
  await page.localDb.upsertCachedMessages(
    ME,
    SERVER,
    CHANNEL,
    merged.messages.filter((m) => !known.has(m.id)),
  );
  for (const pair of merged.reconciled) {
    await page.localDb.replaceCachedMessageId(ME, SERVER, CHANNEL, pair.oldId, pair.confirmed);
  }
  await page.road.confirmReconciled(identity, SERVER, CHANNEL, merged.reconciled);
}

async function runOnce(seed: number, steps: number): Promise<string[]> {
  const random = randomSource(seed);
  const server = new ServerModel(random);
  vi.stubGlobal('fetch', server.fetch);
  const log: string[] = [];
  const sent: string[] = [];
  let now = Date.parse('2024-05-01T10:00:00.000Z');
  vi.setSystemTime(now);
  const tick = (ms: number) => {
    now += ms;
    vi.setSystemTime(now);
  };

  let page = await loadPage();
  await openChannel(page, server);

  const deliverEcho = async (index: number) => {
    const event = server.echoes.splice(index, 1)[0]!;
    log.push(`echo ${event.content}`);
    await page.road.applyIncomingChannelMessage(identity, SERVER, event);
  };
  const deliverAllEchoes = async () => {
    while (server.echoes.length > 0) await deliverEcho(random.int(server.echoes.length));
  };

  for (let step = 0; step < steps; step++) {
    const action = random.weighted([
      ['send', 6],
      ['commit', 3],
      ['answer', 8],
      ['echo', 4],
      ['flush', 3],
      ['wait', 2],
      ['reload', 1],
    ] as const);
    switch (action) {
      case 'send': {
        const content = `message ${sent.length}`;
        sent.push(content);
        log.push(`send ${content}`);
        void page.road.sendChannelMessage(identity, SERVER, CHANNEL, content);
        break;
      }
      case 'commit': {
        const waiting = server.held.filter((post) => !post.committed);
        if (waiting.length === 0) break;
        const post = random.pick(waiting);
        log.push(`commit ${post.body.content}`);
        server.commit(post);
        break;
      }
      case 'answer': {
        if (server.held.length === 0) break;
        // The echo of a stored message travels faster than anything that could post it again.
        await deliverAllEchoes();
        const post = server.takeHeld(random.int(server.held.length));
        const outcome = post.committed ? random.pick(['ok', 'cut-after', 'server-error'] as const) : random.weighted(OUTCOMES);
        log.push(`answer ${post.body.content}: ${outcome}`);
        post.answer(outcome);
        break;
      }
      case 'echo':
        if (server.echoes.length > 0) await deliverEcho(random.int(server.echoes.length));
        break;
      case 'flush':
        await deliverAllEchoes();
        log.push('flush');
        void page.outbox.flushOutbox(identity, SERVER);
        break;
      case 'wait':
        tick(random.pick([1000, 2500, 5000]));
        break;
      case 'reload': {
        log.push('reload');
        server.dying = true;
        for (const post of server.held.splice(0)) if (random.chance(0.5)) server.commit(post);
        await settle(40);
        server.echoes = [];
        server.dying = false;
        tick(10_000);
        page = await loadPage();
        await openChannel(page, server);
        break;
      }
    }
    tick(random.int(3));
    await settle(random.int(4));
  }

  // Let everything finish: the page stays open, the server answers, time moves past every wait.
  log.push('drain');
  server.autoAnswer = true;
  for (let round = 0; round < 10; round++) {
    while (server.held.length > 0) {
      await deliverAllEchoes();
      server.takeHeld(0).answer('ok');
      await settle(5);
    }
    await deliverAllEchoes();
    tick(3_600_000);
    await page.outbox.flushOutbox(identity, SERVER);
    await settle(20);
  }
  await deliverAllEchoes();
  await settle(20);

  const problems: string[] = [];
  for (const content of sent) {
    const count = server.stored.filter((m) => m.content === content).length;
    const refused = server.refusedContents.has(content);
    if (refused && count !== 0) problems.push(`${content}: refused but stored ${count} times`);
    if (!refused && count !== 1) problems.push(`${content}: stored ${count} times`);
  }
  const outboxRows = db.database(ME).rows('outbox');
  if (outboxRows.length > 0) problems.push(`outbox not empty: ${outboxRows.map((r) => r.local_id).join(', ')}`);

  const shown = page.appStore.useAppStore.getState().messageCache[page.types.channelKey(SERVER, CHANNEL)]?.messages ?? [];
  const cachedRows = db.database(ME).rows('cached_messages');
  for (const content of sent) {
    const refused = server.refusedContents.has(content);
    const copies = shown.filter((m) => m.content === content);
    const rows = cachedRows.filter((r) => r.content === content);
    const want = refused ? 'failed' : undefined;
    if (copies.length !== 1 || copies[0]!.status !== want) {
      problems.push(`${content}: shown as ${JSON.stringify(copies.map((m) => [m.id, m.status ?? 'confirmed']))}`);
    }
    if (rows.length !== 1 || (rows[0]!.status ?? undefined) !== want) {
      problems.push(`${content}: cached as ${JSON.stringify(rows.map((r) => [r.id, r.status ?? 'confirmed']))}`);
    }
  }
  if (problems.length > 0) return [...problems, '--- run:', ...log];
  return [];
}

describe('the send road under random faults', () => {
  beforeEach(() => {
    db.reset();
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  const seeds = Array.from({ length: 60 }, (_, i) => 1000 + i * 7919);
  it.each(seeds)('seed %i: every message reaches the server once, refused ones never', async (seed) => {
    expect(await runOnce(seed, 60)).toEqual([]);
  });
});
