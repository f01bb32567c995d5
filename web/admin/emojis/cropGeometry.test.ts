import { describe, expect, it } from 'vitest';
import { displayedSize, initialCrop, movedCrop, resizedCrop, sourceRect } from './cropGeometry';

describe('the picture as shown and the first crop box', () => {
  it.each([
    ['a wide picture in a 300 px container', { width: 1000, height: 500 }, 300, { width: 300, height: 150 }, { x: 75, y: 0, size: 150 }],
    ['a small picture is never enlarged', { width: 100, height: 100 }, 800, { width: 100, height: 100 }, { x: 0, y: 0, size: 100 }],
    ['a tall picture is at most 260 px high', { width: 400, height: 1000 }, 500, { width: 104, height: 260 }, { x: 0, y: 78, size: 104 }],
    ['an unmeasured container counts as 300 px', { width: 600, height: 200 }, 0, { width: 300, height: 100 }, { x: 100, y: 0, size: 100 }],
    ['odd sizes round to whole pixels', { width: 333, height: 101 }, 200, { width: 200, height: 61 }, { x: 70, y: 0, size: 61 }],
  ])('%s', (_name, natural, available, shown, box) => {
    expect(displayedSize(natural, available)).toEqual(shown);
    expect(initialCrop(shown)).toEqual(box);
  });
});

describe('moving and resizing the box', () => {
  const shown = { width: 300, height: 150 };
  const start = { x: 75, y: 0, size: 150 };
  it.each([
    ['move right within the picture', 'move', start, 50, 0, { x: 125, y: 0, size: 150 }],
    ['move past the right edge stops at it', 'move', start, 500, 40, { x: 150, y: 0, size: 150 }],
    ['move past the left and top edges stops at them', 'move', { x: 10, y: 10, size: 50 }, -100, -100, { x: 0, y: 0, size: 50 }],
    ['resize grows by the larger travel', 'resize', { x: 10, y: 10, size: 50 }, 5, 30, { x: 10, y: 10, size: 80 }],
    ['resize stops at the right or bottom edge', 'resize', { x: 10, y: 10, size: 50 }, 400, 0, { x: 10, y: 10, size: 140 }],
    ['resize never shrinks below 20 px', 'resize', { x: 10, y: 10, size: 50 }, -100, -200, { x: 10, y: 10, size: 20 }],
  ] as const)('%s', (_name, kind, box, dx, dy, expected) => {
    expect(kind === 'move' ? movedCrop(box, dx, dy, shown) : resizedCrop(box, dx, dy, shown)).toEqual(expected);
  });
});

describe('sourceRect', () => {
  it.each([
    [{ x: 75, y: 0, size: 150 }, { width: 1000, height: 500 }, { width: 300, height: 150 }, { sx: 250, sy: 0, sw: 500, sh: 500 }],
    [{ x: 0, y: 0, size: 100 }, { width: 100, height: 100 }, { width: 100, height: 100 }, { sx: 0, sy: 0, sw: 100, sh: 100 }],
  ])('%j of %j shown at %j', (box, natural, shown, expected) => {
    const rect = sourceRect(box, natural, shown);
    for (const key of ['sx', 'sy', 'sw', 'sh'] as const) expect(rect[key]).toBeCloseTo(expected[key], 6);
  });
});
