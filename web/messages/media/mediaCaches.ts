// The page's caches of loaded media, as object URLs. Each is bounded by the bytes it keeps;
// an evicted entry's object URL is revoked, except while a view still shows it (views pin what
// they show, see `useCachedObjectUrl`).

import { ByteLru } from './byteLru';

const MiB = 1024 * 1024;

export const UPLOAD_IMAGE_CACHE_BYTES = 64 * MiB;
export const PROXIED_IMAGE_CACHE_BYTES = 64 * MiB;
export const UPLOAD_VIDEO_CACHE_BYTES = 256 * MiB;
/** A video is held in memory as a whole, so a larger one is not loaded at all. */
export const MAX_BUFFERED_VIDEO_BYTES = 100 * MiB;

export type ObjectUrlCache = ByteLru<string, string>;

export function objectUrlCache(maxBytes: number): ObjectUrlCache {
  return new ByteLru<string, string>(maxBytes, (url) => URL.revokeObjectURL(url));
}

/** Upload-store images by address. */
export const uploadImages = objectUrlCache(UPLOAD_IMAGE_CACHE_BYTES);
/** Outside images fetched through a server's image proxy, by `proxiedImageKey`. */
export const proxiedImages = objectUrlCache(PROXIED_IMAGE_CACHE_BYTES);
/** Upload-store videos by address. */
export const uploadVideos = objectUrlCache(UPLOAD_VIDEO_CACHE_BYTES);

/** One server's proxy answers for an address are cached apart from another server's. */
export function proxiedImageKey(serverUrl: string, imageUrl: string): string {
  return `${serverUrl}\n${imageUrl}`;
}
