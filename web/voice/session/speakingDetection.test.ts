import { describe, expect, it } from 'vitest';
import { createSpeakingTracker, remoteSpeakingLevel, rms, speakingTick } from './speakingDetection';

/** Runs ticks of {time, levels} and returns the reported sets (null = unchanged). */
function run(ticks: [number, Record<string, number>][]) {
  const tracker = createSpeakingTracker();
  return ticks.map(([now, levels]) => {
    const set = speakingTick(tracker, new Map(Object.entries(levels)), now);
    return set === null ? null : [...set].sort();
  });
}

describe('speakingTick', () => {
  it.each<[string, [number, Record<string, number>][], (string[] | null)[]]>([
    ['a level above 0.0015 starts speaking', [[0, { ann: 0.002 }]], [['ann']]],
    ['0.001 starts nobody', [[0, { ann: 0.001 }], [50, { ann: 0.001 }]], [null, null]],
    [
      '0.001 keeps someone speaking who already was',
      [[0, { ann: 0.002 }], [50, { ann: 0.001 }], [600, { ann: 0.001 }]],
      [['ann'], null, null],
    ],
    [
      'one silent tick does not end speaking; 500 ms after the last loud tick does',
      [[0, { ann: 0.002 }], [50, { ann: 0 }], [450, { ann: 0 }], [499, { ann: 0 }], [500, { ann: 0 }]],
      [['ann'], null, null, null, []],
    ],
    [
      'exactly at a threshold is not above it',
      [[0, { ann: 0.0015 }]],
      [null],
    ],
    [
      'a change in who speaks is reported, the same set is not',
      [[0, { ann: 0.01, bob: 0 }], [50, { ann: 0.01, bob: 0.01 }], [100, { ann: 0.01, bob: 0.01 }]],
      [['ann'], ['ann', 'bob'], null],
    ],
    [
      'someone who left is no longer listed',
      [[0, { ann: 0.01, bob: 0.01 }], [50, { ann: 0.01 }]],
      [['ann', 'bob'], ['ann']],
    ],
  ])('%s', (_name, ticks, expected) => {
    expect(run(ticks)).toEqual(expected);
  });
});

describe('remoteSpeakingLevel', () => {
  it.each([
    [0.001, 0, 0.001],
    [0.001, 1, 0.001],
    [0.001, 2, 0.002],
    [0.001, 0.5, 0.001],
  ])('level %s at volume %s is seen as %s', (raw, volume, seen) => {
    expect(remoteSpeakingLevel(raw, volume)).toBeCloseTo(seen, 9);
  });

  it('a participant at volume 0 is still detected as speaking', () => {
    const tracker = createSpeakingTracker();
    expect(speakingTick(tracker, new Map([['ann', remoteSpeakingLevel(0.01, 0)]]), 0)).toEqual(new Set(['ann']));
  });
});

describe('rms', () => {
  it.each([
    [[], 0],
    [[0.5, -0.5], 0.5],
    [[3, 4, 0, 0], 2.5],
  ])('%j gives %s', (samples, expected) => {
    expect(rms(Float32Array.from(samples))).toBeCloseTo(expected, 6);
  });
});
