// Timing of the server sockets. Tests and automation shorten it through a page-global object,
// which is read at every use so that a change takes effect without reloading the page.

export interface WsTiming {
  /** Interval of heartbeats on an open socket. */
  heartbeatMs: number;
  /** Silence after which the watchdog replaces the socket. */
  deadAfterMs: number;
  /** Interval of the watchdog check. */
  watchdogMs: number;
  /** Wait for any incoming message after a wake-up probe. */
  probeTimeoutMs: number;
  /** Base of the reconnect delay. */
  backoffBaseMs: number;
  /** Cap of the reconnect delay. */
  backoffMaxMs: number;
}

export const DEFAULT_WS_TIMING: Readonly<WsTiming> = Object.freeze({
  heartbeatMs: 30_000,
  deadAfterMs: 90_000,
  watchdogMs: 10_000,
  probeTimeoutMs: 8_000,
  backoffBaseMs: 1_000,
  backoffMaxMs: 30_000,
});

declare global {
  var __VOSTRAL_WS_TIMING__: Partial<WsTiming> | undefined;
}

/** The defaults overlaid, field by field, with the numeric fields of `__VOSTRAL_WS_TIMING__`. */
export function effectiveWsTiming(): WsTiming {
  const timing: WsTiming = { ...DEFAULT_WS_TIMING };
  const overrides: unknown = globalThis.__VOSTRAL_WS_TIMING__;
  if (typeof overrides !== 'object' || overrides === null) return timing;
  for (const field of Object.keys(DEFAULT_WS_TIMING) as (keyof WsTiming)[]) {
    const value = (overrides as Partial<Record<keyof WsTiming, unknown>>)[field];
    if (typeof value === 'number') timing[field] = value;
  }
  return timing;
}
