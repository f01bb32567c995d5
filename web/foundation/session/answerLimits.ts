// How many bytes of a server's answer the client reads. A server decides how much it sends; read
// whole, one answer of tens of megabytes grows the window's memory by hundreds and holds its page
// for seconds while it is parsed. Each limit is far above what an honest server's answer to that
// request holds; an answer over it is refused, and logged, before any of it is parsed.

const KiB = 1024;
const MiB = 1024 * KiB;

/** The limits by request path (without its query), the first that matches counting. */
const LIMITS: readonly (readonly [RegExp, number])[] = [
  // Files of the server's upload store: pictures and videos, at most what the store takes.
  [/^\/uploads\//, 256 * MiB],
  [/^\/proxy-image$/, 32 * MiB],
  // Lists and profiles that carry people's pictures, which a server may hold inline as data
  // addresses of several megabytes each.
  [/^\/(members|members\/pending|friends|friend-requests(\/.*)?|users\/[^/]+)$/, 32 * MiB],
  // Pages of messages: a hundred at a server's own length limit, with their reactions.
  [/^\/(chat-history|log-browser\/.*)$/, 8 * MiB],
  // Up to two thousand channels with their descriptions.
  [/^\/(channels|channels\/deleted|channel-groups\/deleted)$/, 4 * MiB],
];

/** Any other answer: settings, roles, read state, presence, emojis, a page of the audit log, logins. */
export const DEFAULT_ANSWER_LIMIT = 2 * MiB;

/** A socket message is one event; the largest honest ones carry a picture inline. */
export const SOCKET_MESSAGE_MAX_CHARS = 16 * MiB;

export function answerLimitFor(requestPath: string): number {
  const path = requestPath.split('?', 1)[0]!;
  for (const [pattern, limit] of LIMITS) if (pattern.test(path)) return limit;
  return DEFAULT_ANSWER_LIMIT;
}

export class AnswerTooLargeError extends Error {
  constructor(where: string, limit: number) {
    super(`Refused the answer of ${where}: it is larger than ${sizeText(limit)}`);
    this.name = 'AnswerTooLargeError';
  }
}

function sizeText(bytes: number): string {
  if (bytes >= MiB) return `${bytes / MiB} MiB`;
  return bytes >= KiB ? `${bytes / KiB} KiB` : `${bytes} bytes`;
}

/** Statuses whose answer can carry no body (a Response cannot even be made with one). */
const NO_BODY = new Set([101, 103, 204, 205, 304]);

/**
 * The answer, read at most `limit` bytes far: one whose stated length is over the limit is
 * refused at once (this throws); one that turns out longer while it is read fails its reading
 * (`json()`, `text()`, `blob()` reject) as soon as it passes the limit. Either way the rest is
 * never fetched and the refusal is logged. `where` names the request in the log, e.g.
 * "GET /channels of https://chat.example".
 */
export function boundedAnswer(response: Response, limit: number, where: string): Response {
  const stated = response.headers.get('Content-Length');
  if (stated !== null && /^\d+$/.test(stated.trim()) && Number(stated) > limit) {
    void response.body?.cancel().catch(() => undefined);
    throw refused(where, limit);
  }
  if (response.body === null || NO_BODY.has(response.status)) return response;
  const reader = response.body.getReader();
  let read = 0;
  const body = new ReadableStream<Uint8Array>({
    async pull(controller) {
      const { done, value } = await reader.read();
      if (done) {
        controller.close();
        return;
      }
      read += value.byteLength;
      if (read > limit) {
        void reader.cancel().catch(() => undefined);
        controller.error(refused(where, limit));
        return;
      }
      controller.enqueue(value);
    },
    cancel(reason) {
      return reader.cancel(reason);
    },
  });
  return new Response(body, { status: response.status, statusText: response.statusText, headers: response.headers });
}

function refused(where: string, limit: number): AnswerTooLargeError {
  const error = new AnswerTooLargeError(where, limit);
  console.error(error.message);
  return error;
}
