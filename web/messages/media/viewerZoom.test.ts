import { describe, expect, it } from 'vitest';
import { panKept, viewerSource, wheelZoom, zoomIn, zoomLabel, zoomOut } from './viewerZoom';

describe('viewer zoom', () => {
  it('takes 28 presses from 1 to 8 and stops there', () => {
    let zoom = 1;
    let presses = 0;
    while (zoom < 8) {
      zoom = zoomIn(zoom);
      presses += 1;
    }
    expect(presses).toBe(28);
    expect(zoomIn(zoom)).toBe(8);
    expect(zoomLabel(zoom)).toBe('800%');
  });

  it('zooms out to 25 % and stops there', () => {
    let zoom = 1;
    for (let i = 0; i < 10; i++) zoom = zoomOut(zoom);
    expect(zoom).toBe(0.25);
    expect(zoomLabel(zoom)).toBe('25%');
  });

  it.each([
    [1, 100, 0.88],
    [1, -100, 1.12],
    [8, -1000, 8],
    [0.3, 500, 0.25],
    [2, 0, 2],
  ])('wheel at %s with delta %s gives %s', (zoom, delta, expected) => {
    expect(wheelZoom(zoom, delta)).toBeCloseTo(expected, 10);
  });

  it.each([
    [0.88, 1.13],
    [7.9, 8],
  ])('a press after a wheel step rounds to two decimals: %s -> %s', (zoom, expected) => {
    expect(zoomIn(zoom)).toBe(expected);
  });

  it.each([
    [1, '100%', false],
    [1.13, '113%', true],
    [0.875, '88%', false],
  ])('zoom %s reads %s; pan kept: %s', (zoom, label, kept) => {
    expect(zoomLabel(zoom)).toBe(label);
    expect(panKept(zoom)).toBe(kept);
  });
});

describe('viewerSource', () => {
  it.each([
    [null, false, null],
    ['', false, null],
    ['blob:vostral://localhost/1234', false, { kind: 'direct', src: 'blob:vostral://localhost/1234' }],
    ['data:image/png;base64,AA', false, { kind: 'direct', src: 'data:image/png;base64,AA' }],
    ['https://x.test/a.png', true, { kind: 'direct', src: 'https://x.test/a.png' }],
    ['https://x.test/a.png', false, { kind: 'proxied', imageUrl: 'https://x.test/a.png' }],
  ])('%s (raw %s)', (url, raw, expected) => {
    expect(viewerSource(url, raw)).toEqual(expected);
  });
});
