import { describe, expect, it } from 'vitest';
import { canvasToWebp, WEBP_TYPE } from './emojiPicture';

/** A 2 x 2 canvas whose own encoder answers `own` for WebP. */
function fakeCanvas(own: Blob | null): HTMLCanvasElement {
  const pixels = new Uint8ClampedArray(16).fill(200);
  return {
    width: 2,
    height: 2,
    toBlob: (done: BlobCallback) => done(own),
    getContext: () => ({ getImageData: () => ({ data: pixels, width: 2, height: 2 }) }),
  } as unknown as HTMLCanvasElement;
}

async function head(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  return String.fromCharCode(...bytes.subarray(0, 4)) + '....' + String.fromCharCode(...bytes.subarray(8, 12));
}

describe('canvasToWebp', () => {
  it.each([
    ['a PNG (the encoder does not know WebP)', new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], { type: 'image/png' })],
    ['nothing', null],
  ])('writes lossless WebP itself when the canvas gives %s', async (_name, own) => {
    const blob = await canvasToWebp(fakeCanvas(own));
    expect(blob!.type).toBe(WEBP_TYPE);
    expect(await head(blob!)).toBe('RIFF....WEBP');
  });

  it("keeps the canvas's own WebP", async () => {
    const own = new Blob([new Uint8Array([1, 2, 3])], { type: WEBP_TYPE });
    expect(await canvasToWebp(fakeCanvas(own))).toBe(own);
  });
});
