import { describe, expect, it } from 'vitest';
import { ENCODINGS, scaledSize, smallestEnough, type Encoding } from './profilePicture';

describe('scaledSize', () => {
  it.each([
    { size: [1024, 768], expected: [256, 192] },
    { size: [768, 1024], expected: [192, 256] },
    { size: [4000, 4000], expected: [256, 256] },
    { size: [100, 50], expected: [100, 50] },
    { size: [256, 256], expected: [256, 256] },
    { size: [10000, 10], expected: [256, 1] },
  ])('$size fits as $expected', ({ size, expected }) => {
    const { width, height } = scaledSize(size[0]!, size[1]!, 256);
    expect([width, height]).toEqual(expected);
  });
});

describe('smallestEnough', () => {
  /** An encoder whose data URL for the n-th encoding has the n-th length. */
  const encoder = (lengths: number[]) => {
    const asked: Encoding[] = [];
    const encode = (encoding: Encoding) => {
      asked.push(encoding);
      return 'x'.repeat(lengths[ENCODINGS.indexOf(encoding)]!);
    };
    return { encode, asked };
  };

  it.each([
    { name: 'a small picture stays lossless', lengths: [900, 500, 400, 300, 200, 100], pick: 0 },
    { name: 'a big one becomes the best JPEG that fits', lengths: [5000, 1500, 990, 700, 500, 300], pick: 2 },
    { name: 'exactly the limit fits', lengths: [1000, 10, 10, 10, 10, 10], pick: 0 },
  ])('$name', async ({ lengths, pick }) => {
    const { encode, asked } = encoder(lengths);
    expect((await smallestEnough(encode, 1000))?.length).toBe(lengths[pick]);
    expect(asked).toEqual(ENCODINGS.slice(0, pick + 1));
  });

  it('gives null when nothing fits', async () => {
    const { encode } = encoder([5000, 4000, 3000, 2000, 1500, 1001]);
    expect(await smallestEnough(encode, 1000)).toBeNull();
  });
});
