// The round-trip time to a chat server, smoothed so one slow answer does not flip the
// indicator, and the quality shown for it.

import { RAIL_COLOR } from '../../ui';

export type Quality = 'excellent' | 'good' | 'fair' | 'poor' | 'offline';

export interface QualityLook {
  label: string;
  colour: string;
  /** Lit bars of four. */
  bars: number;
}

export const QUALITY_LOOK: Record<Quality, QualityLook> = {
  excellent: { label: 'Excellent', colour: RAIL_COLOR.green, bars: 4 },
  good: { label: 'Good', colour: RAIL_COLOR.lime, bars: 3 },
  fair: { label: 'Fair', colour: RAIL_COLOR.amber, bars: 2 },
  poor: { label: 'Poor', colour: RAIL_COLOR.red, bars: 1 },
  offline: { label: 'Offline', colour: RAIL_COLOR.grey, bars: 0 },
};

/** Milliseconds. */
export const MEASURE_TIMEOUT_MS = 5_000;
export const MEASURE_INTERVAL_MS = 30_000;
/** Weight of a new measurement against the smoothed value. */
export const SMOOTHING_WEIGHT = 0.3;

/** The quality of a round-trip time in milliseconds; null means no measurement. */
export function qualityOf(roundTripMs: number | null): Quality {
  if (roundTripMs === null) return 'offline';
  if (roundTripMs < 80) return 'excellent';
  if (roundTripMs < 180) return 'good';
  if (roundTripMs < 350) return 'fair';
  return 'poor';
}

/** The smoothed value after a new measurement (null: the server did not answer). */
export function smoothRoundTrip(previous: number | null, measured: number | null): number | null {
  if (measured === null) return null;
  if (previous === null) return measured;
  return Math.round(SMOOTHING_WEIGHT * measured + (1 - SMOOTHING_WEIGHT) * previous);
}

/**
 * One plain GET of the server URL, uncached. Any answer counts, whatever its status: the time is
 * what matters. Null when the request fails or takes longer than the time-out.
 */
export async function measureRoundTrip(serverUrl: string, now: () => number = () => performance.now()): Promise<number | null> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), MEASURE_TIMEOUT_MS);
  const start = now();
  try {
    await fetch(serverUrl, { cache: 'no-store', signal: controller.signal });
    return Math.round(now() - start);
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Measures the server's round trip until the returned stop is called, reporting every new smoothed
 * value. The first measurement only warms the connection up (name lookup, TLS) and is dropped;
 * the next one is reported at once, then one more at every interval tick.
 */
export function trackRoundTrip(
  serverUrl: string,
  onChange: (smoothedMs: number | null) => void,
  measure: (serverUrl: string) => Promise<number | null> = measureRoundTrip,
): () => void {
  let smoothed: number | null = null;
  let stopped = false;

  const apply = (measured: number | null) => {
    if (stopped) return;
    smoothed = smoothRoundTrip(smoothed, measured);
    onChange(smoothed);
  };

  void (async () => {
    await measure(serverUrl);
    if (stopped) return;
    apply(await measure(serverUrl));
  })();
  const timer = setInterval(() => {
    void measure(serverUrl).then(apply);
  }, MEASURE_INTERVAL_MS);

  return () => {
    stopped = true;
    clearInterval(timer);
  };
}
