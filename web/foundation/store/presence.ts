import type { PresenceStatus } from '../model';

export type PresenceMap = Record<string, PresenceStatus>;

/**
 * Merges a presence snapshot whose request was sent at `seedTime` into the current map.
 *
 * The snapshot is stale when a bulk replacement happened after its request was sent; that gives
 * undefined (leave the map alone). Otherwise the snapshot wins, except for keys whose presence
 * was set individually at or after `seedTime`: their live value is newer than the snapshot.
 * Keys neither in the snapshot nor set individually since then are dropped.
 */
export function seedPresences(
  current: Readonly<PresenceMap>,
  seed: Readonly<PresenceMap>,
  lastSetTimes: ReadonlyMap<string, number>,
  lastBulkTime: number,
  seedTime: number,
): PresenceMap | undefined {
  if (seedTime < lastBulkTime) return undefined;

  const setSinceSeed = (key: string): boolean => {
    const at = lastSetTimes.get(key);
    return at !== undefined && at >= seedTime;
  };
  const has = (map: Readonly<PresenceMap>, key: string): boolean =>
    Object.prototype.hasOwnProperty.call(map, key);

  const next: PresenceMap = {};
  for (const key of Object.keys(seed)) {
    next[key] = setSinceSeed(key) && has(current, key) ? current[key] : seed[key];
  }
  for (const [key, at] of lastSetTimes) {
    if (at >= seedTime && !has(seed, key) && has(current, key)) next[key] = current[key];
  }
  return next;
}
