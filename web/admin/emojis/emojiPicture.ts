// The cropped emoji picture: the crop drawn at natural resolution into a 64 x 64 canvas and
// encoded as WebP. A web view whose canvas cannot write WebP hands back another type (usually
// PNG); such bytes are never sent under a ".webp" name: the pixels are written as lossless WebP
// instead.

import { EMOJI_IMAGE_SIZE, EMOJI_WEBP_QUALITY } from './emojiRules';
import { encodeLosslessWebp } from './losslessWebp';

export const WEBP_TYPE = 'image/webp';

function canvasBlob(canvas: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => {
    try {
      canvas.toBlob(resolve, WEBP_TYPE, EMOJI_WEBP_QUALITY);
    } catch {
      resolve(null);
    }
  });
}

/** The canvas as a WebP blob: the web view's own encoding when it gives WebP, else lossless. */
export async function canvasToWebp(canvas: HTMLCanvasElement): Promise<Blob | null> {
  const own = await canvasBlob(canvas);
  if (own && own.type === WEBP_TYPE) return own;
  const context = canvas.getContext('2d');
  if (!context) return null;
  const pixels = context.getImageData(0, 0, canvas.width, canvas.height);
  const bytes = encodeLosslessWebp(pixels.data, canvas.width, canvas.height);
  return new Blob([bytes as Uint8Array<ArrayBuffer>], { type: WEBP_TYPE });
}

/** Draws the source rectangle of the picture into a new 64 x 64 canvas. */
export function cropCanvas(image: CanvasImageSource, sx: number, sy: number, sw: number, sh: number): HTMLCanvasElement | null {
  const canvas = document.createElement('canvas');
  canvas.width = EMOJI_IMAGE_SIZE;
  canvas.height = EMOJI_IMAGE_SIZE;
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.drawImage(image, sx, sy, sw, sh, 0, 0, EMOJI_IMAGE_SIZE, EMOJI_IMAGE_SIZE);
  return canvas;
}
