import { describe, expect, it } from 'vitest';
import { CARD_HEIGHT_GUESS, cardPosition } from './cardPlacement';

const W = 1200;
const H = 800;

describe('profile card placement', () => {
  it.each([
    ['room on the right: right of the anchor', { left: 100, top: 200, right: 300 }, CARD_HEIGHT_GUESS, { left: 308, top: 200 }],
    ['near the right edge: left of the anchor', { left: 950, top: 200, right: 1190 }, CARD_HEIGHT_GUESS, { left: 662, top: 200 }],
    ['with just enough room it still opens right', { left: 800, top: 100, right: 900 }, CARD_HEIGHT_GUESS, { left: 908, top: 100 }],
    ['a tall card near the bottom is pushed up', { left: 100, top: 700, right: 300 }, 500, { left: 308, top: H - 500 - 8 }],
    ['an anchor above the window is kept 8 px inside', { left: 100, top: -40, right: 300 }, 300, { left: 308, top: 8 }],
    ['left of an anchor at the left edge is clamped to 8', { left: 0, top: 10, right: 1000 }, 300, { left: 8, top: 10 }],
  ])('%s', (_name, anchor, height, expected) => {
    expect(cardPosition(anchor, height, W, H)).toEqual(expected);
  });
});
