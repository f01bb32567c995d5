// The rules an emoji upload follows: the name's characters and length, and the picture's size
// and encoding quality.

export const EMOJI_NAME_MAX_LENGTH = 32;
export const EMOJI_IMAGE_SIZE = 64;
export const EMOJI_WEBP_QUALITY = 0.95;

/** The name as typed, lower-cased, with every character outside a-z, 0-9 and _ removed, cut to 32. */
export function sanitizeEmojiName(typed: string): string {
  return typed
    .toLowerCase()
    .replace(/[^a-z0-9_]/g, '')
    .slice(0, EMOJI_NAME_MAX_LENGTH);
}
