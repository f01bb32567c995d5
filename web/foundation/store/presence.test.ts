import { describe, expect, it } from 'vitest';
import { seedPresences, type PresenceMap } from './presence';

describe('seedPresences', () => {
  it.each([
    ['before the last bulk replacement', 99, 100],
    ['long before the last bulk replacement', 1, 100],
  ])('ignores a snapshot sent %s', (_name, seedTime, bulkTime) => {
    expect(seedPresences({ a: 'online' }, { a: 'offline' }, new Map(), bulkTime, seedTime)).toBeUndefined();
  });

  it('accepts a snapshot sent at the bulk time', () => {
    expect(seedPresences({}, { a: 'away' }, new Map(), 100, 100)).toEqual({ a: 'away' });
  });

  type Row = [
    name: string,
    current: PresenceMap,
    seed: PresenceMap,
    setTimes: [string, number][],
    expected: PresenceMap,
  ];
  const seedTime = 1000;

  it.each<Row>([
    ['seed replaces stale current values', { a: 'offline' }, { a: 'online' }, [], { a: 'online' }],
    ['key set after the seed keeps its value', { a: 'away' }, { a: 'online' }, [['a', 1500]], { a: 'away' }],
    ['key set exactly at seed time keeps its value', { a: 'away' }, { a: 'online' }, [['a', 1000]], { a: 'away' }],
    ['key set before the seed takes the seed', { a: 'away' }, { a: 'online' }, [['a', 999]], { a: 'online' }],
    [
      'key set after the seed but no longer held takes the seed',
      {},
      { a: 'online' },
      [['a', 1500]],
      { a: 'online' },
    ],
    [
      'key set after the seed and missing from it is kept',
      { b: 'do_not_disturb' },
      { a: 'online' },
      [['b', 1200]],
      { a: 'online', b: 'do_not_disturb' },
    ],
    [
      'key neither seeded nor set since disappears',
      { a: 'online', c: 'away' },
      { a: 'online' },
      [['c', 10]],
      { a: 'online' },
    ],
    ['empty seed with nothing recent gives an empty map', { a: 'online' }, {}, [], {}],
  ])('%s', (_name, current, seed, setTimes, expected) => {
    const result = seedPresences(current, seed, new Map(setTimes), 0, seedTime);
    expect(result).toEqual(expected);
    expect(result).not.toBe(current);
  });
});
