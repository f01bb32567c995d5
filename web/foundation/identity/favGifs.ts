// Saved GIFs are told apart by the address of the full GIF. Their ids are not comparable: the
// picker saves a GIF under the GIF service's id, a message's star under the GIF's address, and
// the same GIF saved from both places must still be one favourite.

import type { GifItem } from '../model';

/** The full GIF's address of a saved entry, or null when it has none. */
export function savedGifAddress(gif: GifItem): string | null {
  return typeof gif.gifFullUrl === 'string' && gif.gifFullUrl !== '' ? gif.gifFullUrl : null;
}

/** Whether two entries are the same GIF: the same full address (or, lacking one, the same id). */
export function sameSavedGif(a: GifItem, b: GifItem): boolean {
  const address = savedGifAddress(a);
  return address !== null ? address === savedGifAddress(b) : savedGifAddress(b) === null && a.id === b.id;
}

/** The ids of every saved entry of the GIF with this full address. */
export function savedGifIds(favGifs: readonly GifItem[], gifFullUrl: string): string[] {
  return favGifs.filter((fav) => savedGifAddress(fav) === gifFullUrl).map((fav) => fav.id);
}

export function isSavedGif(favGifs: readonly GifItem[], gifFullUrl: string): boolean {
  return favGifs.some((fav) => savedGifAddress(fav) === gifFullUrl);
}
