import { describe, expect, it } from 'vitest';
import { placeEditHistoryPopover } from './popoverPlacement';

describe('placeEditHistoryPopover', () => {
  it.each([
    ['high in the window: level with the marker', { top: 120, left: 700 }, 800, { top: 120, left: 372 }],
    ['exactly 400 px above the bottom', { top: 400, left: 700 }, 800, { top: 400, left: 372 }],
    ['lower: lifted to 400 px above the bottom', { top: 650, left: 700 }, 800, { top: 400, left: 372 }],
    ['a window under 400 px: above the top edge', { top: 100, left: 700 }, 300, { top: -100, left: 372 }],
  ])('%s', (_case, marker, height, expected) => {
    expect(placeEditHistoryPopover(marker, height)).toEqual(expected);
  });
});
