// Links of the video service (YouTube) and the music service (Spotify): recognising them, and
// rewriting them into one canonical form before a message is sent.

import { URL_PATTERN } from './contentPatterns';

/** The video service's main domain; its canonical links use the "www." form. */
export const YOUTUBE_MAIN_HOST = 'youtube.com';
export const YOUTUBE_SHORT_HOST = 'youtu.be';
export const YOUTUBE_HOSTS: ReadonlySet<string> = new Set([
  YOUTUBE_MAIN_HOST,
  `www.${YOUTUBE_MAIN_HOST}`,
  `m.${YOUTUBE_MAIN_HOST}`,
  `music.${YOUTUBE_MAIN_HOST}`,
  YOUTUBE_SHORT_HOST,
]);

/** The music service's host that canonical links use. */
export const SPOTIFY_OPEN_HOST = 'open.spotify.com';
export const SPOTIFY_HOSTS: ReadonlySet<string> = new Set([SPOTIFY_OPEN_HOST, 'play.spotify.com']);

/** The Spotify item kinds a link can name. */
export type SpotifyItemType = 'track' | 'album' | 'playlist' | 'artist' | 'episode' | 'show';

const SPOTIFY_TYPES: ReadonlySet<string> = new Set<SpotifyItemType>([
  'track',
  'album',
  'playlist',
  'artist',
  'episode',
  'show',
]);

const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;
/** 11 id characters at the start, not followed by a twelfth. */
const VIDEO_ID_PREFIX = /^[A-Za-z0-9_-]{11}(?![A-Za-z0-9_-])/;
const SPOTIFY_ID = /^[A-Za-z0-9]{22}$/;
const SPOTIFY_LOCALE_SEGMENT = /^intl-[a-z]{2}(?:-[a-z]{2})?$/i;
const DIGITS = /^[0-9]+$/;

export interface SpotifyLink {
  type: SpotifyItemType;
  id: string;
}

function parseUrl(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

function videoIdOf(url: URL): string | null {
  const host = url.hostname.toLowerCase();
  if (!YOUTUBE_HOSTS.has(host)) return null;
  const path = url.pathname;
  if (host === YOUTUBE_SHORT_HOST) {
    const first = path.slice(1).split('/', 1)[0] ?? '';
    return VIDEO_ID.test(first) ? first : null;
  }
  if (path === '/watch') {
    const v = url.searchParams.get('v');
    return v !== null && VIDEO_ID.test(v) ? v : null;
  }
  for (const prefix of ['/shorts/', '/embed/']) {
    if (path.startsWith(prefix)) {
      // A longer run of id characters is some other path, not a video id with a tail.
      const match = VIDEO_ID_PREFIX.exec(path.slice(prefix.length));
      return match ? match[0] : null;
    }
  }
  return null;
}

/** The 11-character video id of a video-service link, or null. */
export function parseYouTubeVideoId(text: string): string | null {
  const url = parseUrl(text);
  return url ? videoIdOf(url) : null;
}

function spotifyLinkOf(url: URL): SpotifyLink | null {
  if (!SPOTIFY_HOSTS.has(url.hostname.toLowerCase())) return null;
  const segments = url.pathname.split('/').filter((s) => s !== '');
  if (segments.length > 0 && SPOTIFY_LOCALE_SEGMENT.test(segments[0] ?? '')) segments.shift();
  const [type, id] = segments;
  if (type === undefined || id === undefined) return null;
  if (!SPOTIFY_TYPES.has(type) || !SPOTIFY_ID.test(id)) return null;
  return { type: type as SpotifyItemType, id };
}

/** The item type and 22-character id of a music-service link, or null. */
export function parseSpotifyLink(text: string): SpotifyLink | null {
  const url = parseUrl(text);
  return url ? spotifyLinkOf(url) : null;
}

function canonicalYouTube(found: string): string {
  const url = parseUrl(found);
  const id = url && videoIdOf(url);
  if (!url || !id) return found;
  const params = url.searchParams;
  const start = params.has('t') ? params.get('t') : params.get('start');
  const canonical = `https://www.${YOUTUBE_MAIN_HOST}/watch?v=${id}`;
  return start ? `${canonical}&t=${encodeURIComponent(start)}` : canonical;
}

function canonicalSpotify(found: string): string {
  const url = parseUrl(found);
  const link = url && spotifyLinkOf(url);
  if (!url || !link) return found;
  const t = url.searchParams.get('t');
  const canonical = `https://${SPOTIFY_OPEN_HOST}/${link.type}/${link.id}`;
  return t !== null && DIGITS.test(t) ? `${canonical}?t=${t}` : canonical;
}

/**
 * Rewrites video-service links to "https://www.youtube.com/watch?v=<id>" (keeping a start
 * time), then music-service links to "https://open.spotify.com/<type>/<id>" (keeping a
 * whole-second "t"). Other text and other URLs stay as they were.
 */
export function normalizeMediaLinks(text: string): string {
  if (!text.includes('http')) return text;
  return text.replace(URL_PATTERN, canonicalYouTube).replace(URL_PATTERN, canonicalSpotify);
}
