import { expect, it } from 'vitest';
import { LEVELS_STALE_MS, createLevelBoard } from './hostLevels';

it('gives the latest reading of a track while it is fresh, else 0', () => {
  let now = 0;
  const board = createLevelBoard(() => now);
  expect(board.level('TR_a')).toBe(0);
  board.update(new Map([['TR_a', 0.3]]));
  expect([board.level('TR_a'), board.level('TR_b')]).toEqual([0.3, 0]);
  now = LEVELS_STALE_MS;
  expect(board.level('TR_a')).toBe(0.3);
  now = LEVELS_STALE_MS + 1;
  expect(board.level('TR_a')).toBe(0);
  board.update(new Map([['TR_b', 0.1]]));
  expect([board.level('TR_a'), board.level('TR_b')]).toEqual([0, 0.1]);
  board.clear();
  expect(board.level('TR_b')).toBe(0);
});
