// The chat server's history endpoint of a text channel: the newest page, the page after or before
// a time, and the stretch around a message. Each page is oldest first.

import type { ChatMessage } from '../model';
import { messagesFromAnswer } from '../schemas/messages';
import { query } from '../urlPath';
import { authedFetch } from './apiClient';

/** The rows of a full page; a forward page with fewer has reached the present. */
export const HISTORY_PAGE_SIZE = 100;

/** Which page: the newest (null), after a time, before a time, or around a message id. */
export type HistoryCursor = { since: string } | { before: string } | { around: number } | null;

export function chatHistoryPath(channelId: string, cursor: HistoryCursor): string {
  return `/chat-history${query({ channel: channelId, ...cursor })}`;
}

export interface HistoryAnswer {
  /** The answer's status was 2xx. */
  ok: boolean;
  status: number;
  /** The rows of an OK answer that is a JSON array, those that fit the message check; null for any other answer. */
  page: ChatMessage[] | null;
  /**
   * How many rows the server sent, those dropped by the check included: a full page means there
   * may be more, even when some of its rows were left out. Absent counts as the page's length.
   */
  received?: number;
}

/** The rows the server sent in the answer, for telling a full page from a short one. */
export function receivedRows(answer: HistoryAnswer): number {
  return answer.received ?? answer.page?.length ?? 0;
}

/** The page with each message id once, where the server listed it first. */
function firstOfEachId(page: ChatMessage[] | null): ChatMessage[] | null {
  if (page === null) return null;
  const seen = new Set<number>();
  const unique = page.filter((message) => {
    if (seen.has(message.id)) return false;
    seen.add(message.id);
    return true;
  });
  return unique.length === page.length ? page : unique;
}

/** Asks for one page; rejects only when no answer arrives. */
export async function fetchChatHistory(
  serverUrl: string,
  channelId: string,
  cursor: HistoryCursor,
): Promise<HistoryAnswer> {
  const response = await authedFetch(serverUrl, chatHistoryPath(channelId, cursor));
  if (!response.ok) return { ok: false, status: response.status, page: null };
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  const page = firstOfEachId(messagesFromAnswer(body, `GET /chat-history of ${serverUrl}`));
  return { ok: true, status: response.status, page, ...(Array.isArray(body) && page !== null && page.length !== body.length ? { received: body.length } : {}) };
}
