import { describe, expect, it } from 'vitest';
import { makeSyncCode, SYNC_CODE_ALPHABET, type RandomSource } from './syncCode';

/** Hands out the given bytes in order, over and over. */
function cycling(bytes: readonly number[]): RandomSource & { drawn: () => number } {
  let next = 0;
  const source = (length: number) => {
    const out = new Uint8Array(length);
    for (let i = 0; i < length; i++) out[i] = bytes[next++ % bytes.length]!;
    return out;
  };
  return Object.assign(source, { drawn: () => next });
}

const EVERY_BYTE = Array.from({ length: 256 }, (_, i) => i);

describe('sync code', () => {
  it('draws from the 31 characters without I, L, O, 0 and 1', () => {
    expect(SYNC_CODE_ALPHABET).toBe('ABCDEFGHJKMNPQRSTUVWXYZ23456789');
    expect(new Set(SYNC_CODE_ALPHABET).size).toBe(31);
  });

  it.each([
    ['the secure random source', undefined],
    ['every byte value in turn', cycling(EVERY_BYTE)],
    ['only the top bytes but one', cycling([255, 254, 253, 252, 251, 250, 249, 248, 247])],
  ])('makes 8 characters of the alphabet from %s', (_name, source) => {
    for (let i = 0; i < 200; i++) {
      const code = makeSyncCode(source);
      expect(code).toMatch(/^[ABCDEFGHJKMNPQRSTUVWXYZ2-9]{8}$/);
      expect(code).not.toMatch(/[ILO01]/);
    }
  });

  it('discards bytes of 248 and above instead of folding them onto the first letters', () => {
    const source = cycling([248, 249, 255, 0, 30, 247, 31, 62]);
    // 247 = 7 × 31 + 30 is the last byte kept; 248..255 would have been A..H again.
    expect(makeSyncCode(source)).toBe('A99AAA99');
    expect(makeSyncCode(cycling([...Array(8).fill(250), 1, 2, 3, 4, 5, 6, 7, 8]))).toBe('BCDEFGHJ');
  });

  it('gives every character the same share over whole cycles of byte values', () => {
    // Ten passes over 0..255 keep 10 × 248 bytes, exactly 80 of each character: 310 codes.
    const source = cycling(EVERY_BYTE);
    const counts = new Map<string, number>();
    for (let i = 0; i < 310; i++) {
      for (const char of makeSyncCode(source)) counts.set(char, (counts.get(char) ?? 0) + 1);
    }
    expect(source.drawn()).toBe(2560 - 8);
    expect([...counts.keys()].sort().join('')).toBe([...SYNC_CODE_ALPHABET].sort().join(''));
    expect(new Set(counts.values())).toEqual(new Set([80]));
  });
});
