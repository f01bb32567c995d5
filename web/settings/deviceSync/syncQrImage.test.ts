import { describe, expect, it } from 'vitest';
import { QR_TARGET_WIDTH, renderSyncQr } from './syncQrImage';

describe('sync QR image', () => {
  it.each([
    // 15 bytes fit version 1 at level L but need version 2 at M.
    ['a short text', 'x'.repeat(15), 25],
    ['a payload-sized text', 'x'.repeat(800), 109],
    ['the most one code holds at level M', 'x'.repeat(2331), 177],
  ])('draws %s with whole-pixel modules and a one-module margin, at most 320 px wide', (_name, text, modules) => {
    const image = renderSyncQr(text);
    expect(image.moduleCount).toBe(modules);
    const cell = image.size / (modules + 2);
    expect(Number.isInteger(cell)).toBe(true);
    expect(image.size).toBeLessThanOrEqual(QR_TARGET_WIDTH);
    expect(image.size + modules + 2).toBeGreaterThan(QR_TARGET_WIDTH);
    expect(image.dataUrl).toMatch(/^data:image\/gif;base64,/);
  });

  it('counts UTF-8 bytes, not characters, and refuses a text one code cannot hold', () => {
    expect(() => renderSyncQr('x'.repeat(2332))).toThrow();
    expect(() => renderSyncQr('é'.repeat(1166))).toThrow();
    expect(() => renderSyncQr('é'.repeat(1165))).not.toThrow();
  });
});
