// Who is speaking: a level above the threshold marks the time, and an identity counts as
// speaking for 500 ms after its last mark. Someone already speaking needs less to stay so, which
// keeps a voice that dips between words from flickering.

export const SPEAKING_TICK_MS = 50;
export const SPEAKING_HOLD_MS = 500;
export const START_THRESHOLD = 0.0015;
export const KEEP_THRESHOLD = 0.0006;

export interface SpeakingTracker {
  /** When each identity's level last exceeded its threshold (ms). */
  lastLoud: Map<string, number>;
  previous: ReadonlySet<string>;
}

export const createSpeakingTracker = (): SpeakingTracker => ({ lastLoud: new Map(), previous: new Set() });

/** Root mean square of the samples. */
export function rms(samples: Float32Array): number {
  if (samples.length === 0) return 0;
  let sum = 0;
  for (const sample of samples) sum += sample * sample;
  return Math.sqrt(sum / samples.length);
}

/** A remote level as detection sees it: louder than set plays louder, quieter is still heard. */
export const remoteSpeakingLevel = (rawLevel: number, volume: number): number => rawLevel * Math.max(volume, 1);

/**
 * One tick: the levels of this moment (identity → level) give the new set of speakers. Returns
 * the new set when it differs from the previous one, else null; the tracker moves on either way.
 */
export function speakingTick(
  tracker: SpeakingTracker,
  levels: ReadonlyMap<string, number>,
  now: number,
): ReadonlySet<string> | null {
  const speaking = new Set<string>();
  for (const [identity, level] of levels) {
    const threshold = tracker.previous.has(identity) ? KEEP_THRESHOLD : START_THRESHOLD;
    if (level > threshold) tracker.lastLoud.set(identity, now);
    const last = tracker.lastLoud.get(identity);
    if (last !== undefined && now - last < SPEAKING_HOLD_MS) speaking.add(identity);
  }
  const previous = tracker.previous;
  tracker.previous = speaking;
  const same = previous.size === speaking.size && [...speaking].every((id) => previous.has(id));
  return same ? null : speaking;
}
