// The earlier versions of an edited message, as the chat server keeps them.

import { keepFitting } from '../../../foundation/schemas/boundary';
import { editVersionSchema } from '../../../foundation/schemas/media';
import { authedFetch } from '../../../foundation/session/apiClient';
import { path } from '../../../foundation/urlPath';

export interface EditVersion {
  editedAt: string;
  content: string;
}

/** The versions in the order the server gives them; any failure gives none. */
export async function fetchEditHistory(serverUrl: string, messageId: number): Promise<EditVersion[]> {
  try {
    const response = await authedFetch(serverUrl, path`/messages/${messageId}/edits`, { method: 'GET' });
    if (!response.ok) return [];
    const body: unknown = await response.json();
    const edits = typeof body === 'object' && body !== null ? (body as { edits?: unknown }).edits : undefined;
    return (keepFitting(editVersionSchema, edits, `GET /messages/…/edits of ${serverUrl}`) ?? []) as EditVersion[];
  } catch {
    return [];
  }
}
