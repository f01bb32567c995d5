// The loudness of each remote audio track as the host last measured it. The host reports every
// 50 ms while remote audio plays; a reading that has not been renewed for a while is silence, so
// a participant whose sound stopped does not stay "speaking".

export const LEVELS_STALE_MS = 500;

export interface LevelBoard {
  /** Replaces every reading with the latest report. */
  update(levels: ReadonlyMap<string, number>): void;
  /** The track's latest level (0..1), or 0 when it has none or the report is stale. */
  level(trackSid: string): number;
  clear(): void;
}

export function createLevelBoard(now: () => number): LevelBoard {
  let latest: ReadonlyMap<string, number> = new Map();
  let at = -Infinity;
  return {
    update(levels) {
      latest = levels;
      at = now();
    },
    level(trackSid) {
      if (now() - at > LEVELS_STALE_MS) return 0;
      return latest.get(trackSid) ?? 0;
    },
    clear() {
      latest = new Map();
      at = -Infinity;
    },
  };
}
