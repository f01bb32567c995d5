// Requests of the administration views: the answer's status and JSON body, or the server's
// `error` text when it refused. A request that fails outright throws.

import { authedFetch } from '../../foundation/session/apiClient';

export interface AdminAnswer {
  ok: boolean;
  status: number;
  /** The JSON body; undefined when the body is not JSON. */
  body: unknown;
  /** The refusal's `error` text, when the body carries a non-empty one. */
  error: string | null;
}

/** The request failed outright, or a load was answered with something that is not usable. */
export class LoadError extends Error {}

export async function adminRequest(serverUrl: string, path: string, init: RequestInit = {}): Promise<AdminAnswer> {
  const response = await authedFetch(serverUrl, path, init);
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    body = undefined;
  }
  const raw = typeof body === 'object' && body !== null ? (body as { error?: unknown }).error : undefined;
  return { ok: response.ok, status: response.status, body, error: typeof raw === 'string' && raw !== '' ? raw : null };
}

/** PATCH or POST with a JSON body. */
export function sendJson(serverUrl: string, method: 'PATCH' | 'POST', path: string, body?: unknown): Promise<AdminAnswer> {
  return adminRequest(serverUrl, path, body === undefined ? { method } : { method, body: JSON.stringify(body) });
}

/** GET whose answer must be an ok JSON array; anything else is a failed load. */
export async function getArray(serverUrl: string, path: string): Promise<unknown[]> {
  const answer = await adminRequest(serverUrl, path);
  if (!answer.ok || !Array.isArray(answer.body)) throw new LoadError(`GET ${path} answered ${answer.status}`);
  return answer.body;
}
