import { describe, expect, it } from 'vitest';
import { dragStarted, iconIndexAt, moveEntry } from './serverOrder';

describe('dragStarted', () => {
  it.each([
    [100, 100, false],
    [100, 104, false],
    [100, 96, false],
    [100, 105, true],
    [100, 95, true],
  ])('from %i to %i: %s', (startY, y, expected) => {
    expect(dragStarted(startY, y)).toBe(expected);
  });
});

describe('iconIndexAt', () => {
  const boxes = [
    { top: 0, bottom: 48 },
    null,
    { top: 56, bottom: 104 },
  ];
  it.each([
    [0, 0],
    [48, 0],
    [50, null],
    [80, 2],
    [200, null],
  ])('y %i -> %s', (y, expected) => {
    expect(iconIndexAt(boxes, y)).toBe(expected);
  });
});

describe('moveEntry', () => {
  it.each([
    [0, 2, ['b', 'c', 'a', 'd']],
    [3, 0, ['d', 'a', 'b', 'c']],
    [1, 2, ['a', 'c', 'b', 'd']],
    [2, 2, ['a', 'b', 'c', 'd']],
  ])('from %i to %i', (from, to, expected) => {
    const list = ['a', 'b', 'c', 'd'];
    expect(moveEntry(list, from, to)).toEqual(expected);
    expect(list).toEqual(['a', 'b', 'c', 'd']);
  });
});
