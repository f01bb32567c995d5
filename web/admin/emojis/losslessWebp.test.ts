import { describe, expect, it } from 'vitest';
import { encodeLosslessWebp } from './losslessWebp';

const text = (bytes: Uint8Array, from: number, to: number) => String.fromCharCode(...bytes.subarray(from, to));
const le32 = (bytes: Uint8Array, at: number) => bytes[at]! | (bytes[at + 1]! << 8) | (bytes[at + 2]! << 16) | (bytes[at + 3]! << 24);

function picture(width: number, height: number, alpha: number): Uint8Array {
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < rgba.length; i += 4) rgba.set([i % 256, (i >> 2) % 256, 255 - (i % 256), alpha], i);
  return rgba;
}

describe('encodeLosslessWebp', () => {
  it.each([
    [64, 64, 255, 0],
    [64, 64, 128, 1],
    [1, 1, 0, 1],
    [3, 7, 255, 0],
  ])('a %i x %i picture (alpha %i) is a RIFF WebP file with a VP8L chunk of that size', (width, height, alpha, alphaBit) => {
    const file = encodeLosslessWebp(picture(width, height, alpha), width, height);
    expect(text(file, 0, 4)).toBe('RIFF');
    expect(text(file, 8, 16)).toBe('WEBPVP8L');
    expect(le32(file, 4)).toBe(file.length - 8);
    const chunk = le32(file, 16);
    expect(file.length - 20 - chunk).toBe(chunk % 2);
    expect(file[20]).toBe(0x2f);
    const header = le32(file, 21);
    expect((header & 0x3fff) + 1).toBe(width);
    expect(((header >>> 14) & 0x3fff) + 1).toBe(height);
    expect((header >>> 28) & 1).toBe(alphaBit);
    expect(header >>> 29).toBe(0);
    // Prefix codes plus four 8-bit literals a pixel.
    expect(chunk).toBeGreaterThanOrEqual(width * height * 4);
    expect(chunk).toBeLessThan(width * height * 4 + 200);
  });

  it('refuses pixel data that does not match the size', () => {
    expect(() => encodeLosslessWebp(new Uint8Array(12), 2, 2)).toThrow(RangeError);
  });
});
