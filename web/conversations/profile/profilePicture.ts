// A picked profile picture travels inside every profile change to every joined server and is
// stored with the identity, so it is scaled down and encoded small before it is used.

/** The longest side of a profile picture, in pixels. */
export const PROFILE_PICTURE_MAX_PX = 256;
/** The longest data URL a profile picture may become (the text that is sent and stored). */
export const PROFILE_PICTURE_MAX_CHARS = 256 * 1024;

export const UNREADABLE_PICTURE = 'That picture could not be read.';
export const PICTURE_TOO_LARGE = 'That picture could not be made small enough.';

export class ProfilePictureError extends Error {}

/** The size that fits within `max` on both sides, keeping the shape; never larger than it was. */
export function scaledSize(width: number, height: number, max: number): { width: number; height: number } {
  const scale = Math.min(1, max / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

export interface Encoding {
  type: 'image/png' | 'image/jpeg';
  /** For lossy types. */
  quality?: number;
}

/** Lossless first, which keeps transparency; then ever smaller JPEGs. */
export const ENCODINGS: readonly Encoding[] = [
  { type: 'image/png' },
  { type: 'image/jpeg', quality: 0.9 },
  { type: 'image/jpeg', quality: 0.8 },
  { type: 'image/jpeg', quality: 0.65 },
  { type: 'image/jpeg', quality: 0.5 },
  { type: 'image/jpeg', quality: 0.35 },
];

/** The first encoding whose data URL stays within the limit; null when none does. */
export async function smallestEnough(
  encode: (encoding: Encoding) => string | Promise<string>,
  limit: number = PROFILE_PICTURE_MAX_CHARS,
): Promise<string | null> {
  for (const encoding of ENCODINGS) {
    const url = await encode(encoding);
    if (url.length <= limit) return url;
  }
  return null;
}

/** Behind transparent parts once they become JPEG: the dark surface the picture is shown on. */
const JPEG_BACKGROUND = '#242424';

/**
 * The picture of a chosen file as a data URL of at most `PROFILE_PICTURE_MAX_PX` on its longest
 * side and `PROFILE_PICTURE_MAX_CHARS` characters. Throws `ProfilePictureError` with the text to
 * show when the file is no picture or cannot be made small enough.
 */
export async function scaleProfilePicture(file: Blob): Promise<string> {
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    throw new ProfilePictureError(UNREADABLE_PICTURE);
  }
  try {
    const { width, height } = scaledSize(bitmap.width, bitmap.height, PROFILE_PICTURE_MAX_PX);
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    if (!context) throw new ProfilePictureError(UNREADABLE_PICTURE);
    context.imageSmoothingQuality = 'high';
    const draw = (background: string | null) => {
      context.clearRect(0, 0, width, height);
      if (background !== null) {
        context.fillStyle = background;
        context.fillRect(0, 0, width, height);
      }
      context.drawImage(bitmap, 0, 0, width, height);
    };
    const url = await smallestEnough((encoding) => {
      draw(encoding.type === 'image/jpeg' ? JPEG_BACKGROUND : null);
      return canvas.toDataURL(encoding.type, encoding.quality);
    });
    if (url === null) throw new ProfilePictureError(PICTURE_TOO_LARGE);
    return url;
  } finally {
    bitmap.close();
  }
}
