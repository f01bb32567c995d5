// Files attached to a message go to the chat server's upload store first; the message then carries
// their addresses, one per line after the text.

import * as v from 'valibot';
import { uploadAnswerSchema } from '../../foundation/schemas/media';
import { authedFetch } from '../../foundation/session/apiClient';
import { MESSAGE_MAX_LENGTH } from './messageLimits';

export const UPLOAD_FAILED = 'Upload failed';

/** A file chosen or pasted, waiting to be sent. */
export interface PendingAttachment {
  id: string;
  file: File;
  /** Object URL of the file, for the preview; revoked when the attachment goes. */
  localUrl: string;
}

/** The error text of an upload answered with a non-success status. */
export function uploadFailureText(status: number, body: { json: true; value: unknown } | { json: false }): string {
  if (!body.json) return `HTTP ${status}`;
  const { value } = body;
  if (typeof value === 'object' && value !== null && typeof (value as { error?: unknown }).error === 'string') {
    return (value as { error: string }).error;
  }
  return `Upload failed (${status})`;
}

async function readJson(response: Response): Promise<{ json: true; value: unknown } | { json: false }> {
  try {
    return { json: true, value: await response.json() };
  } catch {
    return { json: false };
  }
}

/** Uploads one file; its full address on the server. */
export async function uploadAttachment(serverUrl: string, file: File): Promise<string> {
  const form = new FormData();
  form.append('file', file);
  const response = await authedFetch(serverUrl, '/upload', { method: 'POST', body: form });
  const body = await readJson(response);
  if (!response.ok) throw new Error(uploadFailureText(response.status, body));
  const checked = body.json ? v.safeParse(uploadAnswerSchema, body.value) : null;
  if (!checked?.success) throw new Error(UPLOAD_FAILED);
  return `${serverUrl}${checked.output.url}`;
}

/** The trimmed text (when not empty) and the addresses, one per line. */
export function attachmentMessageText(text: string, addresses: readonly string[]): string {
  const trimmed = text.trim();
  return (trimmed === '' ? addresses : [trimmed, ...addresses]).join('\n');
}

export function messageTooLongText(length: number): string {
  return `The message would be ${length} characters long with the attachments' addresses; at most ${MESSAGE_MAX_LENGTH} can be sent.`;
}

/** The first image among pasted clipboard items, as a file. */
export function pastedImage(items: ArrayLike<{ kind: string; type: string; getAsFile(): File | null }>): File | null {
  for (let i = 0; i < items.length; i++) {
    const item = items[i]!;
    if (item.type.startsWith('image/')) return item.getAsFile();
  }
  return null;
}
