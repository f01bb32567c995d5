// The moderation requests. Dialog requests answer with the text to show when they were refused;
// one-press actions are silent either way.

import { authedFetch } from '../../foundation/session/apiClient';

/** POSTs a JSON body; null when the server agreed, else the message to show. */
export async function postModeration(serverUrl: string, path: string, body: Record<string, unknown>, fallback: string): Promise<string | null> {
  try {
    const response = await authedFetch(serverUrl, path, { method: 'POST', body: JSON.stringify(body) });
    if (response.ok) return null;
    try {
      const answer: unknown = await response.json();
      const error = typeof answer === 'object' && answer !== null ? (answer as { error?: unknown }).error : undefined;
      return typeof error === 'string' && error !== '' ? error : fallback;
    } catch (readError) {
      return readError instanceof Error ? readError.message : fallback;
    }
  } catch (error) {
    return error instanceof Error ? error.message : fallback;
  }
}

/** POST {targetPublicKey}; runs `onSuccess` when the server agreed. Refusals and failures say nothing. */
export async function postModerationAction(serverUrl: string, path: string, targetPublicKey: string, onSuccess: () => void): Promise<void> {
  try {
    const response = await authedFetch(serverUrl, path, { method: 'POST', body: JSON.stringify({ targetPublicKey }) });
    if (response.ok) onSuccess();
  } catch {
    // A one-press action that did not go through changes nothing.
  }
}

/** The reason as sent: trimmed, left out when empty. */
export function reasonField(reason: string): { reason?: string } {
  const trimmed = reason.trim();
  return trimmed ? { reason: trimmed } : {};
}
