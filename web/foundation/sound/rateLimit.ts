// Rate limits for what a server's events can make the window do to the user: sound cues and
// desktop notifications. A flood of mentions must not queue thousands of tones or pop up a
// notification per message. Pure logic over an injected clock; the callers own the instances.

/** Milliseconds; any clock that only moves forward in normal use (`Date.now` will do). */
export type Clock = () => number;

/** Cues of one kind closer together than this play once. */
export const CUE_INTERVAL_MS = 400;
/** One notification per conversation (channel, direct-message friend, ...) within this time. */
export const NOTIFICATION_THREAD_INTERVAL_MS = 5_000;
/** At most this many notifications over all conversations within `NOTIFICATION_WINDOW_MS`. */
export const NOTIFICATIONS_PER_WINDOW = 4;
export const NOTIFICATION_WINDOW_MS = 15_000;

/** Keys remembered before the ones whose interval has passed are forgotten. */
const PRUNE_ABOVE = 64;

export interface KeyedLimiter {
  /** True when an event of this key may go ahead now; that counts as its latest one. */
  allow(key: string): boolean;
}

/**
 * At most one event per key within `intervalMs`. A clock that went backwards (the system time
 * was set back) lets the next event through rather than holding every key until it catches up.
 */
export function createKeyedLimiter(now: Clock, intervalMs: number): KeyedLimiter {
  const last = new Map<string, number>();
  const within = (at: number, t: number) => t >= at && t - at < intervalMs;
  return {
    allow(key) {
      const t = now();
      const previous = last.get(key);
      if (previous !== undefined && within(previous, t)) return false;
      last.set(key, t);
      if (last.size > PRUNE_ABOVE) {
        for (const [known, at] of last) if (!within(at, t)) last.delete(known);
      }
      return true;
    },
  };
}

export interface NotificationGateOptions {
  threadIntervalMs: number;
  windowMs: number;
  maxPerWindow: number;
}

/**
 * One notification per conversation within `threadIntervalMs`, and at most `maxPerWindow` over
 * all conversations within any `windowMs`. A refused notification uses up neither limit.
 */
export function createNotificationGate(now: Clock, options: NotificationGateOptions): KeyedLimiter {
  const perThread = createKeyedLimiter(now, options.threadIntervalMs);
  let shown: number[] = [];
  return {
    allow(thread) {
      const t = now();
      shown = shown.filter((at) => t >= at && t - at < options.windowMs);
      if (shown.length >= options.maxPerWindow) return false;
      if (!perThread.allow(thread)) return false;
      shown.push(t);
      return true;
    },
  };
}
