// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { mulberry32 } from '../testing/seededRandom';
import { FakeSocket } from '../testing/fakeSocket';
import { installClient, installFakeSockets, stubFetch, type RecordedRequest } from '../testing/sessionTestKit';
import { HEARTBEAT } from './socketMessages';
import {
  addReconnectListener,
  currentServerSocket,
  forceReconnect,
  installWakeUpProbes,
  openServerSocket,
  probeServerSockets,
  resetSocketRegistryForTests,
  sendOnServerSocket,
  subscribeServerSocket,
  type ServerSocketRef,
  type WakeUpTarget,
} from './socketRegistry';

const S = 'https://chat.example.com';

/** A login answer without the platform's Response, which would wait on the faked timers. */
function answer(body: unknown, status = 200): Response {
  return { ok: status >= 200 && status < 300, status, json: async () => body } as Response;
}

let requests: RecordedRequest[];
let loginFails: boolean;

function serveLogin(request: RecordedRequest): Response {
  if (loginFails) throw new TypeError('Failed to fetch');
  if (request.url.endsWith('/auth/challenge')) return answer({ challenge: 'nonce' });
  if (request.url.endsWith('/auth/verify')) return answer({ token: 'fresh' });
  return answer({}, 404);
}

const challenges = () => requests.filter((r) => r.url.endsWith('/auth/challenge')).length;

/** Runs every pending promise callback without moving the clock. */
async function flushPromises(): Promise<void> {
  for (let i = 0; i < 50; i += 1) await Promise.resolve();
}

const sockets = () => FakeSocket.created;
const latest = () => FakeSocket.latest();
const registered = () => currentServerSocket(S) as unknown as FakeSocket | null;

function subscribe(serverUrl = S, ref?: ServerSocketRef) {
  const handler = vi.fn();
  const unsubscribe = subscribeServerSocket(serverUrl, handler, ref);
  return { handler, unsubscribe };
}

type FakeWindow = EventTarget & { document: EventTarget & { visibilityState: DocumentVisibilityState } };

function fakeWindow(): FakeWindow {
  const win = new EventTarget() as FakeWindow;
  win.document = Object.assign(new EventTarget(), { visibilityState: 'hidden' as DocumentVisibilityState });
  return win;
}

function installFakeWindow(): FakeWindow {
  const win = fakeWindow();
  installWakeUpProbes(win as unknown as WakeUpTarget);
  return win;
}

let consoleError: MockInstance;

beforeEach(() => {
  vi.useFakeTimers();
  installFakeSockets({ [S]: 'tok' });
  loginFails = false;
  requests = stubFetch(serveLogin);
  vi.spyOn(Math, 'random').mockReturnValue(0);
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  resetSocketRegistryForTests();
  delete globalThis.__VOSTRAL_WS_TIMING__;
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('socket address', () => {
  it.each([
    ['https://chat.example.com', 'a+b/c=', 'wss://chat.example.com/ws?token=a%2Bb%2Fc%3D'],
    ['https://chat.example.com:8443', 'tok', 'wss://chat.example.com:8443/ws?token=tok'],
    ['http://localhost:3000', 'x&y#z', 'ws://localhost:3000/ws?token=x%26y%23z'],
    ['http://192.168.1.5:8080', 'tok', 'ws://192.168.1.5:8080/ws?token=tok'],
  ])('%s with token %s opens %s', (serverUrl, token, address) => {
    installClient({ [serverUrl]: token });
    subscribe(serverUrl);
    expect(latest().url).toBe(address);
  });

  it('still tries without a token, so the refusal leads to a login', () => {
    installClient();
    subscribe();
    expect(latest().url).toBe('wss://chat.example.com/ws?token=');
  });

  it.each(['http://chat.example.com', 'ws://chat.example.com', 'http://8.8.8.8:3000'])(
    'refuses the insecure public address %s',
    (serverUrl) => {
      installClient({ [serverUrl]: 'tok' });
      const ref: ServerSocketRef = { current: null };
      const { unsubscribe } = subscribe(serverUrl, ref);

      expect(sockets()).toHaveLength(0);
      expect(ref.current).toBeNull();
      expect(openServerSocket(serverUrl)).toBeNull();
      expect(forceReconnect(serverUrl)).toBeNull();
      expect(consoleError).toHaveBeenCalled();
      probeServerSockets();
      vi.advanceTimersByTime(120_000);
      expect(sockets()).toHaveLength(0);
      unsubscribe();
    },
  );
});

describe('subscriptions', () => {
  it('shares one socket between two subscribers and closes it when both have left', () => {
    const first = subscribe();
    const second = subscribe();
    expect(sockets()).toHaveLength(1);
    const socket = latest();
    socket.accept();

    socket.deliver({ type: 'FRIEND_REMOVED', publicKey: 'K' });
    expect(first.handler).toHaveBeenCalledExactlyOnceWith({ type: 'FRIEND_REMOVED', publicKey: 'K' });
    expect(second.handler).toHaveBeenCalledOnce();

    first.unsubscribe();
    expect(socket.closeCodes).toEqual([]);
    expect(registered()).toBe(socket);

    second.unsubscribe();
    expect(socket.closeCodes).toHaveLength(1);
    expect(registered()).toBeNull();
    vi.advanceTimersByTime(120_000);
    expect(sockets()).toHaveLength(1);
  });

  it('delivers in subscription order', () => {
    const order: string[] = [];
    subscribeServerSocket(S, () => order.push('a'));
    subscribeServerSocket(S, () => order.push('b'));
    subscribeServerSocket(S, () => order.push('c'));
    latest().accept();
    latest().deliver({ type: 'EMOJIS_UPDATED' });
    expect(order).toEqual(['a', 'b', 'c']);
  });

  it('keeps delivering after a subscriber throws', () => {
    const first = subscribe();
    subscribeServerSocket(S, () => {
      throw new Error('view broke');
    });
    const third = subscribe();
    latest().accept();

    latest().deliver({ type: 'KICKED' });
    latest().deliver({ type: 'BANNED' });

    expect(first.handler).toHaveBeenCalledTimes(2);
    expect(third.handler.mock.calls).toEqual([[{ type: 'KICKED' }], [{ type: 'BANNED' }]]);
    expect(consoleError).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['text that is not JSON', 'hello'],
    ['a JSON number', '42'],
    ['JSON null', 'null'],
    ['a JSON string', '"NEW_MESSAGE"'],
    ['an object without a type', '{"channelId":"c"}'],
    ['binary data', new ArrayBuffer(4)],
  ])('drops %s', (_name, data) => {
    const { handler } = subscribe();
    latest().accept();
    latest().onmessage?.({ data } as MessageEvent);
    expect(handler).not.toHaveBeenCalled();
    expect(consoleError).not.toHaveBeenCalled();
  });

  it('delivers a type it does not know', () => {
    const { handler } = subscribe();
    latest().accept();
    latest().deliver({ type: 'SOMETHING_NEW', x: 1 });
    expect(handler).toHaveBeenCalledExactlyOnceWith({ type: 'SOMETHING_NEW', x: 1 });
  });

  it('hands subscribers only messages that fit, repaired where they may be', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { handler } = subscribe();
    latest().accept();
    for (const junk of ['[null]', 'null', '{"type":{}}', { type: 'CHANNEL_CREATED', channel: null }, { type: 'CHANNEL_DELETED', channelId: 'c\uD800' }]) {
      latest().deliver(junk);
    }
    latest().deliver({ type: 'CHANNEL_UPDATED', channel: { id: 'c1', name: 'n', description: { html: 'x' } } });
    expect(handler.mock.calls).toEqual([[{ type: 'CHANNEL_UPDATED', channel: { id: 'c1', name: 'n' } }]]);
    expect(warn).toHaveBeenCalledTimes(5);
    warn.mockRestore();
  });

  it('lets the same handler subscribe twice', () => {
    const handler = vi.fn();
    const leave1 = subscribeServerSocket(S, handler);
    const leave2 = subscribeServerSocket(S, handler);
    latest().accept();
    latest().deliver({ type: 'EMOJIS_UPDATED' });
    expect(handler).toHaveBeenCalledTimes(2);
    leave1();
    leave1();
    expect(latest().closeCodes).toEqual([]);
    leave2();
    expect(latest().closeCodes).toHaveLength(1);
  });

  it('points every socket reference at the newest socket', () => {
    const refA: ServerSocketRef = { current: null };
    const refB: ServerSocketRef = { current: null };
    subscribe(S, refA);
    const first = latest();
    expect(refA.current).toBe(first);
    subscribe(S, refB);
    expect(refB.current).toBe(first);

    first.accept();
    first.drop(1006);
    vi.advanceTimersByTime(500);
    const second = latest();
    expect(second).not.toBe(first);
    expect(refA.current).toBe(second);
    expect(refB.current).toBe(second);

    second.accept();
    const third = forceReconnect(S);
    expect(refA.current).toBe(third);
    expect(refB.current).toBe(third);
  });

  it('writes upward messages only on an open socket', () => {
    subscribe();
    expect(sendOnServerSocket(S, { type: 'SET_STATUS', status: 'do_not_disturb' })).toBe(false);
    latest().accept();
    expect(sendOnServerSocket(S, { type: 'SET_STATUS', status: 'do_not_disturb' })).toBe(true);
    expect(latest().sent.at(-1)).toBe('{"type":"SET_STATUS","status":"do_not_disturb"}');
    latest().drop(1000);
    expect(sendOnServerSocket(S, { type: 'TYPING', username: 'u', channelId: 'c' })).toBe(false);
    expect(sendOnServerSocket('https://other.example.com', { type: 'HEARTBEAT' })).toBe(false);
  });
});

describe('heartbeat and liveness', () => {
  it('sends a heartbeat at open and every heartbeatMs while open', () => {
    subscribe();
    const socket = latest();
    expect(socket.sent).toEqual([]);
    socket.accept();
    expect(socket.sent).toEqual([HEARTBEAT]);
    vi.advanceTimersByTime(29_999);
    expect(socket.sent).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(socket.sent).toEqual([HEARTBEAT, HEARTBEAT]);
    expect(HEARTBEAT).toBe('{"type":"HEARTBEAT"}');
  });

  it('replaces a socket silent for more than deadAfterMs within the next watchdog tick', () => {
    const { handler } = subscribe();
    const old = latest();
    old.accept();

    vi.advanceTimersByTime(90_000);
    expect(registered()).toBe(old);
    vi.advanceTimersByTime(9_999);
    expect(registered()).toBe(old);
    vi.advanceTimersByTime(1);
    const next = latest();
    expect(next).not.toBe(old);
    expect(registered()).toBe(next);

    old.deliver({ type: 'EMOJIS_UPDATED' });
    expect(handler).not.toHaveBeenCalled();
    expect(old.closeCodes).toEqual([]);

    next.accept();
    expect(old.closeCodes).toHaveLength(1);
    vi.advanceTimersByTime(5_000);
    expect(old.closeCodes).toHaveLength(1);
  });

  it('closes the replaced socket after 3000 ms when its successor does not open', () => {
    subscribe();
    const old = latest();
    old.accept();
    const next = forceReconnect(S) as unknown as FakeSocket;

    vi.advanceTimersByTime(2_999);
    expect(old.closeCodes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(old.closeCodes).toHaveLength(1);

    next.accept();
    expect(old.closeCodes).toHaveLength(1);
    // The replaced socket's close changes nothing.
    expect(registered()).toBe(next);
    expect(sockets()).toHaveLength(2);
  });

  it('keeps a socket that hears anything, a heartbeat acknowledgement included, without delivering it', () => {
    const { handler } = subscribe();
    const socket = latest();
    socket.accept();

    vi.advanceTimersByTime(80_000);
    socket.deliver({ type: 'HEARTBEAT_ACK' });
    vi.advanceTimersByTime(90_000);
    expect(registered()).toBe(socket);
    expect(handler).not.toHaveBeenCalled();

    vi.advanceTimersByTime(10_000);
    expect(registered()).not.toBe(socket);
  });

  it('lets a replacement open while the old socket is connecting stay without effect', () => {
    const listener = vi.fn();
    addReconnectListener(S, listener);
    subscribe();
    const old = latest();
    const next = forceReconnect(S) as unknown as FakeSocket;
    old.accept();
    expect(old.sent).toEqual([]);
    expect(listener).not.toHaveBeenCalled();
    next.accept();
    expect(listener).not.toHaveBeenCalled();
    expect(registered()).toBe(next);
  });
});

describe('reconnecting', () => {
  it('does not reconnect after a close with code 1000', () => {
    subscribe();
    latest().accept();
    latest().drop(1000);
    expect(registered()).toBeNull();
    vi.advanceTimersByTime(600_000);
    expect(sockets()).toHaveLength(1);
    expect(challenges()).toBe(0);
  });

  it.each([
    ['focus', (win: FakeWindow) => win.dispatchEvent(new Event('focus'))],
    ['online', (win: FakeWindow) => win.dispatchEvent(new Event('online'))],
    [
      'visibility returning',
      (win: FakeWindow) => {
        win.document.visibilityState = 'visible';
        win.document.dispatchEvent(new Event('visibilitychange'));
      },
    ],
  ])('opens a new socket at %s after a close with code 1000', (_name, wake) => {
    const win = installFakeWindow();
    subscribe();
    latest().accept();
    latest().drop(1000);

    wake(win);
    expect(sockets()).toHaveLength(2);
    expect(registered()).toBe(latest());
  });

  it('ignores the window becoming hidden', () => {
    const win = installFakeWindow();
    subscribe();
    latest().accept();
    latest().drop(1000);
    win.document.dispatchEvent(new Event('visibilitychange'));
    expect(sockets()).toHaveLength(1);
  });

  it('wires the page window at the first subscription', () => {
    subscribe();
    latest().accept();
    latest().drop(1000);
    window.dispatchEvent(new Event('focus'));
    expect(sockets()).toHaveLength(2);
  });

  it('reconnects an opened socket after a drop without logging in', () => {
    subscribe();
    latest().accept();
    latest().drop(1006);
    vi.advanceTimersByTime(499);
    expect(sockets()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(sockets()).toHaveLength(2);
    expect(challenges()).toBe(0);
  });

  type BackoffRow = [name: string, random: number, delays: number[]];
  it.each<BackoffRow>([
    ['the shortest', 0, [500, 1_000, 2_000, 4_000, 8_000, 15_000, 15_000]],
    ['the longest', 0.999_999, [1_000, 2_000, 4_000, 8_000, 16_000, 30_000, 30_000]],
  ])('logs in and backs off with %s waits while the socket never opens', async (_name, random, delays) => {
    vi.mocked(Math.random).mockReturnValue(random);
    subscribe();
    for (const [attempt, delay] of delays.entries()) {
      const count = sockets().length;
      latest().drop(1006);
      await flushPromises();
      expect(challenges()).toBe(attempt + 1);
      vi.advanceTimersByTime(delay - 1);
      expect(sockets()).toHaveLength(count);
      vi.advanceTimersByTime(1);
      expect(sockets()).toHaveLength(count + 1);
    }
  });

  it('reconnects after a failed login too', async () => {
    loginFails = true;
    subscribe();
    latest().drop(1006);
    await flushPromises();
    vi.advanceTimersByTime(500);
    expect(sockets()).toHaveLength(2);
  });

  it('starts the back-off afresh after a successful open', async () => {
    subscribe();
    latest().drop(1006);
    await flushPromises();
    vi.advanceTimersByTime(500);
    latest().drop(1006);
    await flushPromises();
    vi.advanceTimersByTime(1_000);
    latest().accept();
    latest().drop(1006);
    vi.advanceTimersByTime(500);
    expect(sockets()).toHaveLength(4);
  });

  it('opens nothing when the last subscriber leaves while a reconnect is pending', () => {
    const { unsubscribe } = subscribe();
    latest().accept();
    latest().drop(1006);
    unsubscribe();
    vi.advanceTimersByTime(600_000);
    expect(sockets()).toHaveLength(1);
  });

  it('opens nothing when the last subscriber leaves during the login', async () => {
    const { unsubscribe } = subscribe();
    latest().drop(1006);
    unsubscribe();
    await flushPromises();
    vi.advanceTimersByTime(600_000);
    expect(sockets()).toHaveLength(1);
  });

  it('runs reconnect listeners on every open but the first, each in its own guard', () => {
    const failing = vi.fn(() => {
      throw new Error('listener broke');
    });
    const listener = vi.fn();
    addReconnectListener(S, failing);
    const remove = addReconnectListener(S, listener);
    subscribe();

    latest().accept();
    expect(listener).not.toHaveBeenCalled();

    latest().drop(1006);
    vi.advanceTimersByTime(500);
    latest().accept();
    expect(failing).toHaveBeenCalledOnce();
    expect(listener).toHaveBeenCalledOnce();
    expect(consoleError).toHaveBeenCalledOnce();

    remove();
    forceReconnect(S);
    latest().accept();
    expect(listener).toHaveBeenCalledOnce();
    expect(failing).toHaveBeenCalledTimes(2);
  });

  it('does not run reconnect listeners at the first open after the subscriptions began again', () => {
    const listener = vi.fn();
    addReconnectListener(S, listener);
    const { unsubscribe } = subscribe();
    latest().accept();
    unsubscribe();
    subscribe();
    latest().accept();
    expect(listener).not.toHaveBeenCalled();
  });
});

describe('wake-up probe', () => {
  let win: FakeWindow;
  const focus = () => win.dispatchEvent(new Event('focus'));

  beforeEach(() => {
    win = installFakeWindow();
  });

  it('sends a heartbeat to a silent open socket and replaces it after probeTimeoutMs', () => {
    subscribe();
    const socket = latest();
    socket.accept();
    vi.advanceTimersByTime(20_000);

    focus();
    expect(socket.sent).toEqual([HEARTBEAT, HEARTBEAT]);
    vi.advanceTimersByTime(7_999);
    expect(registered()).toBe(socket);
    vi.advanceTimersByTime(1);
    expect(registered()).not.toBe(socket);
    expect(sockets()).toHaveLength(2);
  });

  it('keeps an open socket that answers the probe', () => {
    subscribe();
    const socket = latest();
    socket.accept();
    vi.advanceTimersByTime(20_000);
    focus();
    vi.advanceTimersByTime(3_000);
    socket.deliver({ type: 'HEARTBEAT_ACK' });
    vi.advanceTimersByTime(10_000);
    expect(registered()).toBe(socket);
  });

  it('keeps one probe timer per server', () => {
    subscribe();
    const socket = latest();
    socket.accept();
    focus();
    vi.advanceTimersByTime(5_000);
    focus();
    vi.advanceTimersByTime(5_000);
    socket.deliver({ type: 'HEARTBEAT_ACK' });
    vi.advanceTimersByTime(10_000);
    expect(registered()).toBe(socket);
  });

  it('replaces an open socket whose send throws', () => {
    subscribe();
    latest().accept();
    latest().sendFails = true;
    focus();
    expect(sockets()).toHaveLength(2);
  });

  it('leaves a connecting socket alone', () => {
    subscribe();
    focus();
    expect(sockets()).toHaveLength(1);
  });

  it.each([2, 3])('replaces a registered socket in state %i', (readyState) => {
    subscribe();
    latest().accept();
    latest().readyState = readyState;
    focus();
    expect(sockets()).toHaveLength(2);
  });

  it('opens at once in place of a pending reconnect and restarts the back-off', async () => {
    subscribe();
    latest().accept();
    latest().drop(1006);
    vi.advanceTimersByTime(400);
    latest().drop(1006);
    // A second drop of the same closed socket changes nothing; the first reconnect still waits.
    expect(sockets()).toHaveLength(1);

    focus();
    expect(sockets()).toHaveLength(2);
    vi.advanceTimersByTime(60_000);
    expect(sockets()).toHaveLength(2);

    latest().drop(1006);
    await flushPromises();
    vi.advanceTimersByTime(500);
    expect(sockets()).toHaveLength(3);
  });

  it('probes only servers that have subscribers', () => {
    installClient({ [S]: 'tok', 'https://b.example.com': 'tok' });
    subscribe();
    openServerSocket('https://b.example.com');
    latest().accept();
    focus();
    expect(sockets()).toHaveLength(2);
  });
});

describe('timing overrides', () => {
  it('reads the back-off fields at every scheduling', async () => {
    globalThis.__VOSTRAL_WS_TIMING__ = { backoffBaseMs: 100 };
    subscribe();
    latest().drop(1006);
    await flushPromises();
    vi.advanceTimersByTime(50);
    expect(sockets()).toHaveLength(2);

    globalThis.__VOSTRAL_WS_TIMING__ = { backoffBaseMs: 10, backoffMaxMs: 12 };
    latest().drop(1006);
    await flushPromises();
    vi.advanceTimersByTime(6);
    expect(sockets()).toHaveLength(3);
  });

  it('reads deadAfterMs at every watchdog tick and the intervals at open', () => {
    globalThis.__VOSTRAL_WS_TIMING__ = { watchdogMs: 1_000, deadAfterMs: 60_000, heartbeatMs: 2_000 };
    subscribe();
    const socket = latest();
    socket.accept();
    vi.advanceTimersByTime(4_000);
    expect(socket.sent).toHaveLength(3);
    expect(registered()).toBe(socket);

    globalThis.__VOSTRAL_WS_TIMING__ = { watchdogMs: 1_000, deadAfterMs: 4_500, heartbeatMs: 2_000 };
    vi.advanceTimersByTime(1_000);
    expect(registered()).not.toBe(socket);
  });

  it('reads probeTimeoutMs at every probe', () => {
    const win = installFakeWindow();
    globalThis.__VOSTRAL_WS_TIMING__ = { probeTimeoutMs: 100 };
    subscribe();
    const socket = latest();
    socket.accept();
    vi.advanceTimersByTime(1_000);
    win.dispatchEvent(new Event('focus'));
    vi.advanceTimersByTime(99);
    expect(registered()).toBe(socket);
    vi.advanceTimersByTime(1);
    expect(registered()).not.toBe(socket);
  });

  it('ignores fields that are not numbers', async () => {
    globalThis.__VOSTRAL_WS_TIMING__ = { backoffBaseMs: 'fast' } as unknown as { backoffBaseMs: number };
    subscribe();
    latest().accept();
    latest().drop(1006);
    vi.advanceTimersByTime(499);
    expect(sockets()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(sockets()).toHaveLength(2);
  });
});

describe('registry against its rules, random runs', () => {
  interface Subscriber {
    handler: ReturnType<typeof vi.fn>;
    ref: ServerSocketRef;
    unsubscribe: () => void;
    received: number;
  }

  it.each(Array.from({ length: 40 }, (_, i) => i + 1))('seed %i', async (seed) => {
    const rand = mulberry32(seed);
    vi.mocked(Math.random).mockImplementation(rand);
    const pick = <T,>(items: readonly T[]): T => items[Math.floor(rand() * items.length)]!;
    const win = installFakeWindow();

    const subscribers: Subscriber[] = [];
    /** When each socket was first seen no longer registered. */
    const retiredAt = new Map<FakeSocket, number>();

    const check = (step: string) => {
      const current = registered();
      for (const socket of sockets()) {
        if (socket !== current && !retiredAt.has(socket)) retiredAt.set(socket, Date.now());
      }
      // A socket that is not the registered one is gone within the grace period.
      for (const [socket, since] of retiredAt) {
        if (socket.isLive && socket !== current) {
          expect(Date.now() - since, `${step}: a replaced socket lingers`).toBeLessThanOrEqual(3_000);
        }
      }
      // At most one live socket besides replaced ones still in their grace period.
      const live = sockets().filter((s) => s.isLive && !(retiredAt.has(s) && s !== current));
      expect(live.length, `${step}: live sockets`).toBeLessThanOrEqual(1);
      if (subscribers.length === 0) {
        expect(current, `${step}: a socket without subscribers`).toBeNull();
      } else if (current) {
        for (const s of subscribers) expect(s.ref.current, `${step}: a stale socket reference`).toBe(current);
      }
      for (const s of subscribers) expect(s.handler.mock.calls.length, `${step}: deliveries`).toBe(s.received);
    };

    const ops: Record<string, () => Promise<void> | void> = {
      subscribe: () => {
        const ref: ServerSocketRef = { current: null };
        const handler = vi.fn();
        subscribers.push({ handler, ref, unsubscribe: subscribeServerSocket(S, handler, ref), received: 0 });
      },
      unsubscribe: () => {
        if (subscribers.length === 0) return;
        const index = Math.floor(rand() * subscribers.length);
        subscribers.splice(index, 1)[0]!.unsubscribe();
      },
      accept: () => {
        const connecting = sockets().filter((s) => s.readyState === 0);
        if (connecting.length > 0) pick(connecting).accept();
      },
      drop: () => {
        const live = sockets().filter((s) => s.isLive);
        if (live.length > 0) pick(live).drop(pick([1000, 1006, 1011, 4001]));
      },
      message: () => {
        const open = sockets().filter((s) => s.readyState === 1);
        if (open.length === 0) return;
        const socket = pick(open);
        const type = pick(['EMOJIS_UPDATED', 'HEARTBEAT_ACK', 'KICKED']);
        if (socket === registered() && type !== 'HEARTBEAT_ACK') for (const s of subscribers) s.received += 1;
        socket.deliver({ type });
      },
      wait: async () => {
        await vi.advanceTimersByTimeAsync(Math.floor(rand() * pick([500, 4_000, 40_000])));
      },
      replace: () => {
        if (subscribers.length > 0) forceReconnect(S);
      },
      focus: () => {
        win.dispatchEvent(new Event('focus'));
      },
    };
    const names = Object.keys(ops);

    for (let step = 0; step < 80; step += 1) {
      const name = pick(names);
      await ops[name]!();
      await flushPromises();
      check(`seed ${seed}, step ${step} (${name})`);
    }

    // With subscribers left, a wake-up and the longest back-off always bring a socket back.
    if (subscribers.length > 0) {
      win.dispatchEvent(new Event('focus'));
      await flushPromises();
      await vi.advanceTimersByTimeAsync(31_000);
      expect(registered()).not.toBeNull();
    }
    // Once everyone has left, every socket closes and none opens again.
    for (const s of subscribers.splice(0)) s.unsubscribe();
    const count = sockets().length;
    await vi.advanceTimersByTimeAsync(120_000);
    expect(sockets()).toHaveLength(count);
    expect(sockets().every((s) => !s.isLive)).toBe(true);
  });
});
