import { describe, expect, it } from 'vitest';
import { computeScrollAnchor, decideScrollAction, isNearBottom } from './scrollDecision';

describe('decideScrollAction', () => {
  it.each([
    ['rendered rows are left near the top', { scrollY: 1_199, limit: 50, totalMessages: 120, hasMoreHistory: true }, 'expand-window'],
    ['rendered rows are left, but the view is not near the top', { scrollY: 1_200, limit: 50, totalMessages: 120, hasMoreHistory: true }, 'none'],
    ['loaded rows come before older pages', { scrollY: 0, limit: 100, totalMessages: 120, hasMoreHistory: true }, 'expand-window'],
    ['every row rendered, near the top', { scrollY: 799, limit: 120, totalMessages: 120, hasMoreHistory: true }, 'fetch-older'],
    ['every row rendered, in the growth band only', { scrollY: 800, limit: 120, totalMessages: 120, hasMoreHistory: true }, 'none'],
    ['every row rendered, history ended', { scrollY: 0, limit: 120, totalMessages: 120, hasMoreHistory: false }, 'none'],
    ['a limit above the message count', { scrollY: 10, limit: 150, totalMessages: 120, hasMoreHistory: true }, 'fetch-older'],
    ['an empty list', { scrollY: 0, limit: 50, totalMessages: 0, hasMoreHistory: true }, 'fetch-older'],
  ] as const)('%s', (_case, inputs, expected) => {
    expect(decideScrollAction(inputs)).toBe(expected);
  });
});

describe('isNearBottom', () => {
  it.each([
    ['at the very end', 1_400, 600, 2_000, true],
    ['80 px from the end', 1_320, 600, 2_000, true],
    ['81 px from the end', 1_319, 600, 2_000, false],
    ['content shorter than the view', 0, 600, 300, true],
    ['at the top of long content', 0, 600, 2_000, false],
  ])('%s', (_case, scrollY, viewport, content, expected) => {
    expect(isNearBottom(scrollY, viewport, content)).toBe(expected);
  });
});

describe('computeScrollAnchor', () => {
  const anchor = { scrollTop: 300, scrollHeight: 5_000, firstVisibleId: 71 };
  it.each([
    ['the first row is unchanged', 7_000, 71, null],
    ['rows were added above', 7_000, 21, 2_300],
    ['rows were added above at the very top', 5_500, 1, 800],
    ['the content did not grow', 5_000, 21, null],
    ['the content shrank', 4_000, 21, null],
  ])('%s', (_case, scrollHeight, firstId, expected) => {
    expect(computeScrollAnchor(anchor, scrollHeight, firstId)).toBe(expected);
  });
});
