// Previews of video and music links, looked up with the services' oEmbed endpoints. Each item is
// looked up once while the page lives: cards of one item share the lookup in flight, and the
// answer, or the failure, is kept for later cards.

import { ByteLru } from './byteLru';
import { boundedAnswer, DEFAULT_ANSWER_LIMIT } from '../../foundation/session/answerLimits';

/**
 * What a link card shows of its item: the title and thumbnail, and for a video its author ("" and
 * null when the answer lacks them as text).
 */
export interface EmbedPreview {
  title: string;
  /** Videos only. */
  authorName?: string;
  thumbnailUrl: string | null;
}

export const OEMBED_TIMEOUT_MS = 8000;

/** The video service's canonical host (also of its watch links) and the music service's. */
export const DEFAULT_OEMBED_BASES = {
  video: 'https://www.youtube.com',
  music: 'https://open.spotify.com',
} as const;

export interface OembedBases {
  video: string;
  music: string;
}

let bases: OembedBases = { ...DEFAULT_OEMBED_BASES };

/** Where the oEmbed requests go: the services themselves, unless tests point them elsewhere. */
export function oembedBases(): OembedBases {
  return { ...bases };
}

export function setOembedBases(next: Partial<OembedBases>): void {
  bases = { ...bases, ...next };
}

export function resetOembedBases(): void {
  bases = { ...DEFAULT_OEMBED_BASES };
}

export function canonicalWatchUrl(videoId: string): string {
  return `${DEFAULT_OEMBED_BASES.video}/watch?v=${videoId}`;
}

export function videoOembedUrl(videoId: string, base = bases.video): string {
  return `${base}/oembed?url=${encodeURIComponent(canonicalWatchUrl(videoId))}&format=json`;
}

export function musicOembedUrl(link: string, base = bases.music): string {
  return `${base}/oembed?url=${encodeURIComponent(link)}`;
}

const text = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const record = (value: unknown): Record<string, unknown> =>
  typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};

export function readVideoPreview(answer: unknown): EmbedPreview {
  const body = record(answer);
  return {
    title: text(body.title) ?? '',
    authorName: text(body.author_name) ?? '',
    thumbnailUrl: text(body.thumbnail_url),
  };
}

export function readMusicPreview(answer: unknown): EmbedPreview {
  const body = record(answer);
  return { title: text(body.title) ?? '', thumbnailUrl: text(body.thumbnail_url) };
}

/** Rough memory of a preview, for the cache's budget. */
function previewBytes(preview: EmbedPreview | null): number {
  if (!preview) return 16;
  return 64 + 2 * Object.values(preview).reduce((sum: number, value) => sum + (typeof value === 'string' ? value.length : 0), 0);
}

export const PREVIEW_CACHE_BYTES = 2 * 1024 * 1024;

type Fetch = (input: string, init: RequestInit) => Promise<Response>;

/** One service's previews: the cache (null: the lookup failed) and the lookups in flight. */
export class PreviewLookups<P extends EmbedPreview = EmbedPreview> {
  private readonly cache = new ByteLru<string, P | null>(PREVIEW_CACHE_BYTES);
  private readonly inFlight = new Map<string, Promise<P | null>>();

  constructor(
    private readonly read: (answer: unknown) => P,
    private readonly timeoutMs = OEMBED_TIMEOUT_MS,
  ) {}

  /** The cached preview, null for a failed lookup, undefined when nothing is known. */
  cached(key: string): P | null | undefined {
    return this.cache.get(key);
  }

  /** Joins the lookup of `key` in flight, or starts one at `url`. */
  lookup(key: string, url: string, fetchImpl: Fetch = (input, init) => fetch(input, init)): Promise<P | null> {
    const running = this.inFlight.get(key);
    if (running) return running;
    const lookup = this.run(url, fetchImpl).then((preview) => {
      this.cache.set(key, preview, previewBytes(preview));
      this.inFlight.delete(key);
      return preview;
    });
    this.inFlight.set(key, lookup);
    return lookup;
  }

  private async run(url: string, fetchImpl: Fetch): Promise<P | null> {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), this.timeoutMs);
    try {
      // A plain request: no cookies, no credentials, no referrer.
      const answered = await fetchImpl(url, {
        signal: controller.signal,
        credentials: 'omit',
        referrerPolicy: 'no-referrer',
      });
      const response = boundedAnswer(answered, DEFAULT_ANSWER_LIMIT, `GET ${url.split('?', 1)[0]}`);
      if (!response.ok) return null;
      return this.read(await response.json());
    } catch {
      return null;
    } finally {
      clearTimeout(timer);
    }
  }
}

/** Video previews by video id. */
export const videoPreviews = new PreviewLookups(readVideoPreview);
/** Music previews by the link as written. */
export const musicPreviews = new PreviewLookups(readMusicPreview);
