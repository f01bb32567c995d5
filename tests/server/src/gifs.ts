// A stand-in for the GIF service the chat server relays under "/api/gifs/": a fixed catalogue of
// 100 GIFs, the same on every start, listed by "trending" in catalogue order and found by
// "search" when every word of the query is in a GIF's description. The pictures are served by
// this server too (plain PNGs of each GIF's size), so a client shows them without the outside
// world. Slow or failing answers for one query are scripted through the control port
// (POST /script with a path such as "/api/gifs/search?q=dog&*").

import { checkerboardPng } from './media.ts';
import { HttpError, ok, type RequestContext, type Router } from './router.ts';

export interface GifItem {
  id: string;
  altText: string;
  gifUrl: string;
  gifFullUrl: string;
  gifWidth: number;
  gifHeight: number;
}

const SUBJECTS = ['cat', 'dog', 'parrot', 'otter', 'panda', 'fox', 'robot', 'wizard', 'penguin', 'hamster'];
const ACTIONS = ['dancing', 'waving', 'sleeping', 'jumping', 'laughing', 'spinning', 'eating', 'high five', 'typing', 'cheering'];
const WIDTHS = [200, 220, 250];
const HEIGHTS = [200, 150, 300, 250, 180];

export const DEFAULT_PER_PAGE = 20;
const MAX_PER_PAGE = 50;

interface CatalogueEntry {
  id: string;
  altText: string;
  width: number;
  height: number;
}

/** The catalogue, most popular first. */
export const GIF_CATALOGUE: readonly CatalogueEntry[] = SUBJECTS.flatMap((subject, s) =>
  ACTIONS.map((action, a) => {
    const n = s * ACTIONS.length + a;
    return { id: `klipy-${n + 1}`, altText: `${subject} ${action}`, width: WIDTHS[n % WIDTHS.length]!, height: HEIGHTS[n % HEIGHTS.length]! };
  }),
);

const byId = new Map(GIF_CATALOGUE.map((entry) => [entry.id, entry]));

/** A catalogue entry as the service answers it, its pictures on this server. */
export function gifItem(entry: CatalogueEntry, serverUrl: string): GifItem {
  return {
    id: entry.id,
    altText: entry.altText,
    gifUrl: `${serverUrl}/gifs/media/${entry.id}-preview.png`,
    gifFullUrl: `${serverUrl}/gifs/media/${entry.id}.png`,
    gifWidth: entry.width,
    gifHeight: entry.height,
  };
}

/** The entries whose description holds every word of the query (letter case ignored). */
export function searchCatalogue(query: string): CatalogueEntry[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return [];
  return GIF_CATALOGUE.filter((entry) => words.every((word) => entry.altText.includes(word)));
}

function positiveInteger(rc: RequestContext, name: string, fallback: number, max: number): number {
  const text = rc.query.get(name);
  if (text === null) return fallback;
  const value = Number(text);
  if (!Number.isInteger(value) || value < 1 || value > max) throw new HttpError(400, `${name} must be an integer from 1 to ${max}`);
  return value;
}

function pageOf(rc: RequestContext, entries: readonly CatalogueEntry[]) {
  if (!rc.server.state.gifEnabled) throw new HttpError(404, 'GIFs are not enabled on this server');
  const page = positiveInteger(rc, 'page', 1, 10_000);
  const perPage = positiveInteger(rc, 'per_page', DEFAULT_PER_PAGE, MAX_PER_PAGE);
  const start = (page - 1) * perPage;
  return ok({
    results: entries.slice(start, start + perPage).map((entry) => gifItem(entry, rc.server.url)),
    hasMore: start + perPage < entries.length,
  });
}

const pictures = new Map<string, Buffer>();

/** The picture of a GIF: the full size, or half of it for the preview. */
function picture(entry: CatalogueEntry, preview: boolean): Buffer {
  const key = `${entry.id}:${preview}`;
  let bytes = pictures.get(key);
  if (!bytes) {
    const scale = preview ? 2 : 1;
    bytes = checkerboardPng(Math.round(entry.width / scale), Math.round(entry.height / scale));
    pictures.set(key, bytes);
  }
  return bytes;
}

export function registerGifRoutes(router: Router): void {
  router.add('GET', '/api/gifs/trending', (rc) => pageOf(rc, GIF_CATALOGUE));
  router.add('GET', '/api/gifs/search', (rc) => pageOf(rc, searchCatalogue(rc.query.get('q') ?? '')));

  // The service's pictures are public, as a content network's would be.
  router.add(
    'GET',
    '/gifs/media/:name',
    (rc) => {
      const match = /^(klipy-\d+)(-preview)?\.png$/.exec(rc.params.name!);
      const entry = match ? byId.get(match[1]!) : undefined;
      if (!match || !entry) throw new HttpError(404, 'GIF not found');
      return {
        status: 200,
        body: picture(entry, match[2] !== undefined),
        headers: { 'Content-Type': 'image/png', 'Cache-Control': 'max-age=3600' },
      };
    },
    { auth: false },
  );
}
