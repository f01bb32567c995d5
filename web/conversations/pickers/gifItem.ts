// A GIF as the chat server's GIF service answers it, and as a saved GIF keeps it.

import * as v from 'valibot';
import { keepFitting } from '../../foundation/schemas/boundary';
import { gifSchema } from '../../foundation/schemas/media';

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

/** The six fields of a GIF record, or null when one is missing or of the wrong kind. */
export function readGifItem(value: unknown): GifItem | null {
  const checked = v.safeParse(gifSchema, value);
  return checked.success ? checked.output : null;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A page answer {results, hasMore}; records that are no GIF are left out. Null for any other shape. */
export function readGifPage(value: unknown): GifPage | null {
  if (!isRecord(value) || !Array.isArray(value.results)) return null;
  const results = keepFitting(gifSchema, value.results, 'a GIF page') ?? [];
  return { results, hasMore: value.hasMore === true };
}

/** The saved GIFs that are readable as GIFs, in their order. */
export function readSavedGifs(favGifs: readonly unknown[]): GifItem[] {
  return favGifs.map(readGifItem).filter((gif): gif is GifItem => gif !== null);
}
