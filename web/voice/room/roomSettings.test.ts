import { describe, expect, it } from 'vitest';
import { nextRetryDelayMs } from './roomSettings';

describe('nextRetryDelayMs', () => {
  it.each([
    [0, 0],
    [1, 1000],
    [2, null],
    [3, null],
    [-1, null],
    [Number.NaN, null],
  ])('retry %s waits %s', (retryCount, delay) => {
    expect(nextRetryDelayMs(retryCount)).toBe(delay);
  });
});
