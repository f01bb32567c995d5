import { describe, expect, it } from 'vitest';
import { placeReactionPicker } from './pickerPlacement';

const WINDOW = { width: 1_200, height: 800 };

describe('placeReactionPicker', () => {
  it.each([
    ['room below: under the button, right-aligned', { top: 100, bottom: 128, right: 900 }, WINDOW, { left: 668, top: 134 }],
    ['exactly 220 px below: still under it', { top: 544, bottom: 572, right: 900 }, WINDOW, { left: 668, top: 578 }],
    ['219 px below: above the button', { top: 545, bottom: 573, right: 900 }, WINDOW, { left: 668, bottom: 261 }],
    ['at the bottom edge: above it', { top: 760, bottom: 788, right: 900 }, WINDOW, { left: 668, bottom: 46 }],
    ['a button below the window: kept 8 px above the bottom', { top: 820, bottom: 848, right: 900 }, WINDOW, { left: 668, bottom: 8 }],
    ['near the left edge: moved to 8', { top: 100, bottom: 128, right: 120 }, WINDOW, { left: 8, top: 134 }],
    ['beyond the right edge: moved inside', { top: 100, bottom: 128, right: 1_250 }, WINDOW, { left: 960, top: 134 }],
    ['a window narrower than the picker: the right rule wins', { top: 100, bottom: 128, right: 100 }, { width: 200, height: 800 }, { left: -40, top: 134 }],
  ])('%s', (_case, anchor, viewport, expected) => {
    expect(placeReactionPicker(anchor, viewport)).toEqual(expected);
  });
});
