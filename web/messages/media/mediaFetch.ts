// Loading media bodies from a chat server with the session token.

import { authedFetch } from '../../foundation/session/apiClient';
import { proxyImagePath } from './mediaAddress';

/** The body of an OK answer for a path of the server, else null. Fails when the request fails. */
export async function fetchServerBlob(serverUrl: string, path: string, signal: AbortSignal): Promise<Blob | null> {
  const response = await authedFetch(serverUrl, path, { signal });
  if (!response.ok) return null;
  return response.blob();
}

/** An outside image as the server's image proxy answers it. */
export function fetchProxiedImage(serverUrl: string, imageUrl: string, signal: AbortSignal): Promise<Blob | null> {
  return fetchServerBlob(serverUrl, proxyImagePath(imageUrl), signal);
}

export interface VideoReadOptions {
  /** A body larger than this is abandoned (announced or found while reading). */
  maxBytes: number;
  /** Called after each chunk with the percentage, when the answer announced its length. */
  onProgress: (percent: number) => void;
  /** Checked after each chunk: true stops reading and gives nothing. */
  isCancelled: () => boolean;
}

/**
 * Reads a video answer chunk by chunk into one "video/mp4" body. Null for an answer that is not
 * OK, has no body, is too large, or whose reading was cancelled.
 */
export async function readVideoBody(response: Response, options: VideoReadOptions): Promise<Blob | null> {
  const body = response.body;
  if (!response.ok || !body) return null;
  const total = Number(response.headers.get('Content-Length') ?? 0);
  if (total > options.maxBytes) {
    await body.cancel().catch(() => {});
    return null;
  }
  const reader = body.getReader();
  const chunks: Uint8Array<ArrayBuffer>[] = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    received += value.byteLength;
    if (options.isCancelled() || received > options.maxBytes) {
      await reader.cancel().catch(() => {});
      return null;
    }
    chunks.push(value as Uint8Array<ArrayBuffer>);
    if (total > 0) options.onProgress(Math.round((received / total) * 100));
  }
  return new Blob(chunks, { type: 'video/mp4' });
}
