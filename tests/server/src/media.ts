// Media the client shows inside messages: files of the upload store ("/uploads/media/<name>",
// bearer only), the image proxy ("/proxy-image", which cannot reach the outside world here and
// answers a fixed picture for any address), and stand-ins for the two link-preview services
// (oEmbed answers for video and music links), whose answers a test can slow down.
//
// The client reaches the stand-ins because their base addresses are settings of its own; the
// routes live under "/youtube/oembed" and "/spotify/oembed" so that one server can play both.

import { setTimeout as sleep } from 'node:timers/promises';
import { deflateSync } from 'node:zlib';

import { tokenOwner } from './auth.ts';
import { HttpError, isObject, objectBody, ok, type JsonObject, type Reply, type Router } from './router.ts';

export type OembedService = 'youtube' | 'spotify';
export const OEMBED_SERVICES: readonly OembedService[] = ['youtube', 'spotify'];

export interface UploadFile {
  name: string;
  contentType: string;
  bytes: Buffer;
}

/** Largest file a test may put into the upload store. */
const MAX_UPLOAD_BYTES = 256 * 1024 * 1024;

const UPLOAD_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$/;

const CONTENT_TYPES: Record<string, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  mp4: 'video/mp4',
  webm: 'video/webm',
};

/** Where the stand-in services say their thumbnails are; nothing answers there. */
export const THUMBNAIL_HOST = 'https://thumbnails.example.test';

/** The upload store and the stand-in services' switches; part of the state, so a reset clears it. */
export class MediaStore {
  uploads = new Map<string, UploadFile>();
  oembedDelayMs: Record<OembedService, number> = { youtube: 0, spotify: 0 };

  dump() {
    return {
      uploads: [...this.uploads.values()].map((f) => ({ name: f.name, contentType: f.contentType, size: f.bytes.length })),
      oembedDelayMs: { ...this.oembedDelayMs },
    };
  }
}

// --- the fixed picture ------------------------------------------------------------------------

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Buffer): number {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const typed = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

/** A valid RGB PNG of the given size: a two-colour checkerboard of 8 px squares. */
export function checkerboardPng(width: number, height: number): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // colour type: RGB
  const rows: Buffer[] = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 3); // filter byte 0, then pixels
    for (let x = 0; x < width; x++) {
      const light = ((x >> 3) + (y >> 3)) % 2 === 0;
      row.set(light ? [0x58, 0x65, 0xf2] : [0xee, 0xee, 0xee], 1 + x * 3);
    }
    rows.push(row);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header),
    pngChunk('IDAT', deflateSync(Buffer.concat(rows))),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

/** What "/proxy-image" answers for every address. */
export const PROXIED_PICTURE = checkerboardPng(64, 48);

// --- the stand-in services --------------------------------------------------------------------

const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;
const MUSIC_TYPES = new Set(['track', 'album', 'playlist', 'artist', 'episode', 'show']);
const MUSIC_ID = /^[A-Za-z0-9]{22}$/;

function parseUrl(text: string | null): URL | null {
  if (text === null) return null;
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

/** The video id of a canonical watch link ("/watch?v=<id>"), else null. */
export function watchLinkVideoId(text: string | null): string | null {
  const url = parseUrl(text);
  if (!url || url.pathname !== '/watch') return null;
  const id = url.searchParams.get('v');
  return id !== null && VIDEO_ID.test(id) ? id : null;
}

/** Type and id of a music link ("/<type>/<id>", after an optional "/intl-xx" segment), else null. */
export function musicLinkItem(text: string | null): { type: string; id: string } | null {
  const url = parseUrl(text);
  if (!url) return null;
  const segments = url.pathname.split('/').filter(Boolean);
  if (/^intl-[a-z]{2}(-[a-z]{2})?$/i.test(segments[0] ?? '')) segments.shift();
  const [type, id] = segments;
  return type !== undefined && id !== undefined && MUSIC_TYPES.has(type) && MUSIC_ID.test(id) ? { type, id } : null;
}

export function videoOembed(id: string): JsonObject {
  return {
    type: 'video',
    version: '1.0',
    title: `Test video ${id}`,
    author_name: 'Test Channel',
    provider_name: 'YouTube',
    thumbnail_url: `${THUMBNAIL_HOST}/vi/${id}/hqdefault.jpg`,
    thumbnail_width: 480,
    thumbnail_height: 360,
  };
}

export function musicOembed(item: { type: string; id: string }): JsonObject {
  return {
    type: 'rich',
    version: '1.0',
    title: `Test ${item.type} ${item.id}`,
    provider_name: 'Spotify',
    thumbnail_url: `${THUMBNAIL_HOST}/music/${item.id}.jpg`,
    thumbnail_width: 300,
    thumbnail_height: 300,
  };
}

const NOT_FOUND: Reply = { status: 404, body: 'Not Found' };

// --- routes -----------------------------------------------------------------------------------

function fileReply(file: UploadFile): Reply {
  return {
    status: 200,
    body: file.bytes,
    headers: { 'Content-Type': file.contentType, 'Cache-Control': 'no-store' },
  };
}

export function registerMediaRoutes(router: Router): void {
  // The image proxy takes the session token from the Authorization header or, as older clients
  // send it, from the "token" query parameter; the log shows which one a client used.
  router.add(
    'GET',
    '/proxy-image',
    (rc) => {
      const token = rc.token ?? rc.query.get('token');
      if (!tokenOwner(rc.server.state, token)) throw new HttpError(401, token ? 'Invalid or expired session token' : 'Missing token');
      const target = parseUrl(rc.query.get('url'));
      if (!target || (target.protocol !== 'http:' && target.protocol !== 'https:'))
        throw new HttpError(400, 'url must be an absolute http(s) address');
      return { status: 200, body: PROXIED_PICTURE, headers: { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' } };
    },
    { auth: false },
  );

  router.add('GET', '/uploads/media/:name', (rc) => {
    const file = rc.server.state.media.uploads.get(rc.params.name!);
    if (!file) throw new HttpError(404, 'File not found');
    return fileReply(file);
  });

  router.add(
    'GET',
    '/youtube/oembed',
    async (rc) => {
      await sleep(rc.server.state.media.oembedDelayMs.youtube);
      if (rc.query.get('format') !== 'json') return { status: 501, body: 'Not Implemented' };
      const id = watchLinkVideoId(rc.query.get('url'));
      return id === null ? NOT_FOUND : ok(videoOembed(id));
    },
    { auth: false },
  );

  router.add(
    'GET',
    '/spotify/oembed',
    async (rc) => {
      await sleep(rc.server.state.media.oembedDelayMs.spotify);
      const item = musicLinkItem(rc.query.get('url'));
      return item === null ? NOT_FOUND : ok(musicOembed(item));
    },
    { auth: false },
  );
}

// --- control ----------------------------------------------------------------------------------

/** The type of a file by its extension; unknown extensions are plain bytes. */
export function contentTypeFor(name: string): string {
  const extension = name.slice(name.lastIndexOf('.') + 1).toLowerCase();
  return CONTENT_TYPES[extension] ?? 'application/octet-stream';
}

/** Bytes 0, 1, 2, … 255, 0, … of the given length: a stand-in for a large file. */
function fillerBytes(size: number): Buffer {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i++) bytes[i] = i & 0xff;
  return bytes;
}

/** Largest side of a picture made for a test upload. */
const MAX_PICTURE_SIDE = 4096;

function pictureSide(value: unknown, name: string): number {
  if (!(Number.isInteger(value) && (value as number) >= 1 && (value as number) <= MAX_PICTURE_SIDE))
    throw new HttpError(400, `${name} must be an integer from 1 to ${MAX_PICTURE_SIDE}`);
  return value as number;
}

/**
 * Reads {name, contentType?, base64? | size? | width and height?} into an upload file: the Base64
 * bytes, filler bytes of that size, a checkerboard PNG of that width and height, or else the fixed
 * picture.
 */
export function parseUpload(input: unknown): UploadFile {
  if (!isObject(input)) throw new HttpError(400, 'an upload must be {name, contentType?, base64? | size? | width and height?}');
  const { name, contentType, base64, size, width, height } = input;
  if (typeof name !== 'string' || !UPLOAD_NAME.test(name)) throw new HttpError(400, 'name must be a plain file name');
  if (contentType !== undefined && typeof contentType !== 'string') throw new HttpError(400, 'contentType must be a string');
  const given = [base64, size, width ?? height].filter((value) => value !== undefined).length;
  if (given > 1) throw new HttpError(400, 'give base64, size or width and height, not more than one');
  let bytes: Buffer;
  if (typeof base64 === 'string') bytes = Buffer.from(base64, 'base64');
  else if (width !== undefined || height !== undefined) bytes = checkerboardPng(pictureSide(width, 'width'), pictureSide(height, 'height'));
  else if (base64 !== undefined) throw new HttpError(400, 'base64 must be a string');
  else if (size !== undefined) {
    if (!(Number.isInteger(size) && (size as number) >= 0 && (size as number) <= MAX_UPLOAD_BYTES))
      throw new HttpError(400, `size must be an integer from 0 to ${MAX_UPLOAD_BYTES}`);
    bytes = fillerBytes(size as number);
  } else bytes = PROXIED_PICTURE;
  if (bytes.length > MAX_UPLOAD_BYTES) throw new HttpError(400, 'the file is too large');
  return { name, contentType: (contentType as string | undefined) ?? contentTypeFor(name), bytes };
}

export function registerMediaControlRoutes(router: Router): void {
  const add = (method: string, path: string, handler: Parameters<Router['add']>[2]) =>
    router.add(method, path, handler, { auth: false });

  // Puts files into the upload store: one {name, ...} or {files: [...]}; answers their paths.
  add('POST', '/uploads', (rc) => {
    const body = objectBody(rc);
    const inputs = Array.isArray(body.files) ? body.files : [body];
    const files = inputs.map(parseUpload);
    const { media } = rc.server.state;
    for (const file of files) media.uploads.set(file.name, file);
    return ok({ paths: files.map((f) => `/uploads/media/${f.name}`) });
  });

  // Slows the stand-in link-preview services: {delayMs, service?} (both when no service is named).
  add('POST', '/oembed', (rc) => {
    const body = objectBody(rc);
    const { delayMs, service } = body;
    if (!(typeof delayMs === 'number' && delayMs >= 0 && delayMs <= 600_000))
      throw new HttpError(400, 'delayMs must be between 0 and 600000');
    if (service !== undefined && !OEMBED_SERVICES.includes(service as OembedService))
      throw new HttpError(400, 'service must be "youtube" or "spotify"');
    const { media } = rc.server.state;
    for (const name of service === undefined ? OEMBED_SERVICES : [service as OembedService]) media.oembedDelayMs[name] = delayMs;
    return ok({ oembedDelayMs: media.oembedDelayMs });
  });
}
