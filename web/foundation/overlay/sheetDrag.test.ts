import { describe, expect, it } from 'vitest';
import { sheetBackdropOpacity, sheetDragCloses, sheetDragOffset } from './sheetDrag';

describe('sheet drag', () => {
  it.each([
    { startY: 100, y: 160, offset: 60 },
    { startY: 100, y: 100, offset: 0 },
    { startY: 100, y: 40, offset: 0 },
  ])('from $startY to $y the sheet is $offset px down', ({ startY, y, offset }) => {
    expect(sheetDragOffset(startY, y)).toBe(offset);
  });

  it.each([
    { offset: 0, height: 400, closes: false },
    { offset: 99, height: 400, closes: false },
    { offset: 100, height: 400, closes: true },
    { offset: 380, height: 400, closes: true },
    { offset: 0, height: 0, closes: false },
  ])('let go $offset px down, a sheet $height px high closes: $closes', ({ offset, height, closes }) => {
    expect(sheetDragCloses(offset, height)).toBe(closes);
  });

  it.each([
    { offset: 0, height: 400, opacity: 1 },
    { offset: 100, height: 400, opacity: 0.75 },
    { offset: 500, height: 400, opacity: 0 },
    { offset: 10, height: 0, opacity: 1 },
  ])('the backdrop is at $opacity with the sheet $offset px down of $height', ({ offset, height, opacity }) => {
    expect(sheetBackdropOpacity(offset, height)).toBe(opacity);
  });
});
