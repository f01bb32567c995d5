import { describe, expect, it } from 'vitest';
import { scrollTopShowing, visibleRowRange } from './mentionListWindow';

describe('visibleRowRange', () => {
  it.each([
    ['a short list, all of it', 0, 3, [0, 3]],
    ['the top of a long list, the view and four more', 0, 5000, [0, 11]],
    ['further down, four rows on either side', 3600, 5000, [96, 111]],
    ['the end of the list', 36 * 4993, 5000, [4989, 5000]],
  ])('%s', (_case, scrollTop, rows, range) => {
    expect(visibleRowRange(scrollTop, rows)).toEqual(range);
  });
});

describe('scrollTopShowing', () => {
  it.each([
    ['a row in view stays put', 2, 0, 100, 0],
    ['a row below the view scrolls up to the bottom edge', 10, 0, 100, 11 * 36 - 240],
    ['a row above the view scrolls to the top edge', 1, 200, 100, 36],
    ['the first row after wrapping round', 0, 3000, 100, 0],
    ['a short list never scrolls', 2, 0, 3, 0],
  ])('%s', (_case, row, scrollTop, rows, expected) => {
    expect(scrollTopShowing(row, scrollTop, rows)).toBe(expected);
  });
});
