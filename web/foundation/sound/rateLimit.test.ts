import { describe, expect, it } from 'vitest';
import { createKeyedLimiter, createNotificationGate } from './rateLimit';

/** Runs `events` ([time, key]) through a limiter on a clock set to each time; the verdicts in order. */
function run(make: (now: () => number) => { allow(key: string): boolean }, events: readonly (readonly [number, string])[]) {
  let time = 0;
  const limiter = make(() => time);
  return events.map(([at, key]) => {
    time = at;
    return limiter.allow(key);
  });
}

describe('createKeyedLimiter (400 ms)', () => {
  const limiter = (now: () => number) => createKeyedLimiter(now, 400);

  it.each([
    { name: 'the first cue plays', events: [[0, 'mention']], expected: [true] },
    { name: 'a repeat within the interval is dropped', events: [[0, 'mention'], [399, 'mention']], expected: [true, false] },
    { name: 'a repeat at the interval plays', events: [[0, 'mention'], [400, 'mention']], expected: [true, true] },
    { name: 'dropped cues do not extend the interval', events: [[0, 'm'], [300, 'm'], [400, 'm']], expected: [true, false, true] },
    { name: 'other kinds are not held back', events: [[0, 'mention'], [1, 'directMessage'], [2, 'micOn']], expected: [true, true, true] },
    { name: 'a clock set back lets the next cue through', events: [[10_000, 'm'], [5_000, 'm'], [5_100, 'm']], expected: [true, true, false] },
  ] as const)('$name', ({ events, expected }) => {
    expect(run(limiter, events)).toEqual(expected);
  });

  it('10,000 mentions within 3 s play 8 times', () => {
    const events = Array.from({ length: 10_000 }, (_, i) => [Math.floor((i * 3_000) / 10_000), 'mention'] as const);
    expect(run(limiter, events).filter(Boolean)).toHaveLength(8);
  });

  it('many keys within one interval are all remembered, and forgotten once their interval passed', () => {
    const keys = Array.from({ length: 200 }, (_, i) => `k${i}`);
    const verdicts = run(limiter, [...keys.map((k) => [0, k] as const), ...keys.map((k) => [10, k] as const), ...keys.map((k) => [500, k] as const)]);
    expect(verdicts.slice(0, 200).every(Boolean)).toBe(true);
    expect(verdicts.slice(200, 400).some(Boolean)).toBe(false);
    expect(verdicts.slice(400).every(Boolean)).toBe(true);
  });
});

describe('createNotificationGate (5 s per conversation, 4 per 15 s)', () => {
  const gate = (now: () => number) => createNotificationGate(now, { threadIntervalMs: 5_000, windowMs: 15_000, maxPerWindow: 4 });

  it.each([
    { name: 'one per conversation within the interval', events: [[0, 'c1'], [100, 'c1'], [4_999, 'c1'], [5_000, 'c1']], expected: [true, false, false, true] },
    { name: 'other conversations show', events: [[0, 'c1'], [1, 'c2'], [2, 'dm:ann']], expected: [true, true, true] },
    {
      name: 'at most four over all conversations in the window',
      events: [[0, 'a'], [1, 'b'], [2, 'c'], [3, 'd'], [4, 'e'], [14_999, 'f'], [15_000, 'g']],
      expected: [true, true, true, true, false, false, true],
    },
    {
      name: 'a conversation refused by the global cap is not held back afterwards',
      events: [[0, 'a'], [1, 'b'], [2, 'c'], [3, 'd'], [4, 'e'], [15_001, 'e']],
      expected: [true, true, true, true, false, true],
    },
  ] as const)('$name', ({ events, expected }) => {
    expect(run(gate, events)).toEqual(expected);
  });

  it('a flood of 10,000 mentions in 100 channels within 3 s shows four notifications', () => {
    const events = Array.from({ length: 10_000 }, (_, i) => [Math.floor((i * 3_000) / 10_000), `c${i % 100}`] as const);
    expect(run(gate, events).filter(Boolean)).toHaveLength(4);
  });
});
