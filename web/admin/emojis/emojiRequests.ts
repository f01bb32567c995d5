// The emoji manager's requests. The list it shows is the store's; after its own changes it asks
// for the list again by the stored version, and the store takes the answer only when the server
// says it changed.

import { loadEmojis } from '../../foundation/root/serverLoaders';
import { authedFetch } from '../../foundation/session/apiClient';
import { path } from '../../foundation/urlPath';

export const UPLOAD_FAILED_TEXT = 'Upload failed';

/**
 * GET "/emojis?v=<stored version>" (the server's answer checked like every other load); the list
 * is replaced only by a changed, complete answer. A failure leaves the list as it was.
 */
export function refreshCustomEmojis(serverUrl: string): Promise<void> {
  return loadEmojis(serverUrl).catch(() => undefined);
}

/** POST "/emojis": null when accepted, else the text to show. Throws when the request fails. */
export async function uploadEmoji(serverUrl: string, name: string, picture: Blob): Promise<string | null> {
  const form = new FormData();
  form.append('name', name);
  form.append('file', picture, `${name}.webp`);
  const response = await authedFetch(serverUrl, '/emojis', { method: 'POST', body: form });
  const answer = (await response.json()) as { error?: unknown } | null;
  if (response.ok) return null;
  const error = typeof answer === 'object' && answer !== null ? answer.error : undefined;
  return typeof error === 'string' && error !== '' ? error : UPLOAD_FAILED_TEXT;
}

export async function deleteEmoji(serverUrl: string, id: string): Promise<void> {
  await authedFetch(serverUrl, path`/emojis/${id}`, { method: 'DELETE' });
}
