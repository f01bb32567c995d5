// A GIF as the chat server's GIF service answers it, and as a saved GIF keeps it.

/** Exactly the six fields a saved GIF keeps. */
export type GifItem = {
  id: string;
  altText: string;
  /** The preview image. */
  gifUrl: string;
  gifFullUrl: string;
  gifWidth: number;
  gifHeight: number;
};

export interface GifPage {
  results: GifItem[];
  hasMore: boolean;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The six fields of a GIF record, or null when one is missing or of the wrong kind. */
export function readGifItem(value: unknown): GifItem | null {
  if (!isRecord(value)) return null;
  const { id, altText, gifUrl, gifFullUrl, gifWidth, gifHeight } = value;
  if (typeof id !== 'string' && typeof id !== 'number') return null;
  if (typeof gifUrl !== 'string' || typeof gifFullUrl !== 'string' || gifFullUrl === '') return null;
  if (typeof gifWidth !== 'number' || typeof gifHeight !== 'number') return null;
  return {
    id: String(id),
    altText: typeof altText === 'string' ? altText : '',
    gifUrl,
    gifFullUrl,
    gifWidth,
    gifHeight,
  };
}

/** A page answer {results, hasMore}; records that are no GIF are left out. Null for any other shape. */
export function readGifPage(value: unknown): GifPage | null {
  if (!isRecord(value) || !Array.isArray(value.results)) return null;
  const results = value.results.map(readGifItem).filter((gif): gif is GifItem => gif !== null);
  return { results, hasMore: value.hasMore === true };
}

/** The saved GIFs that are readable as GIFs, in their order. */
export function readSavedGifs(favGifs: readonly unknown[]): GifItem[] {
  return favGifs.map(readGifItem).filter((gif): gif is GifItem => gif !== null);
}
