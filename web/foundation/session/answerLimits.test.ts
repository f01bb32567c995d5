import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AnswerTooLargeError, answerLimitFor, boundedAnswer, DEFAULT_ANSWER_LIMIT } from './answerLimits';

const MiB = 1024 * 1024;

let logged: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

/** An answer whose body comes in `chunks` of the given sizes, with or without a stated length. */
function answer(chunks: number[], { stated = true, status = 200 } = {}) {
  let pulled = 0;
  let cancelled = false;
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (pulled === chunks.length) {
        controller.close();
        return;
      }
      controller.enqueue(new Uint8Array(chunks[pulled++]!).fill(0x20));
    },
    cancel() {
      cancelled = true;
    },
  });
  const total = chunks.reduce((sum, size) => sum + size, 0);
  const headers = stated ? { 'Content-Length': String(total) } : undefined;
  return { response: new Response(body, { status, headers }), pulled: () => pulled, cancelled: () => cancelled };
}

describe('the byte limit of an answer', () => {
  it.each<[string, number]>([
    ['/channels', 4 * MiB],
    ['/chat-history?channel=general&before=2026-01-01T00:00:00.000Z', 8 * MiB],
    ['/log-browser/messages?filter=x', 8 * MiB],
    ['/members', 32 * MiB],
    ['/users/abc', 32 * MiB],
    ['/uploads/media/a.png', 256 * MiB],
    ['/roles', DEFAULT_ANSWER_LIMIT],
    ['/members/nickname', DEFAULT_ANSWER_LIMIT],
    ['/channels/x/read', DEFAULT_ANSWER_LIMIT],
    ['/relay/dm-history?me=a&with=b', DEFAULT_ANSWER_LIMIT],
  ])('%s reads at most its limit', (path, limit) => {
    expect(answerLimitFor(path)).toBe(limit);
  });

  it('an answer within the limit reads whole', async () => {
    const { response } = answer([3, 4]);
    expect(await boundedAnswer(response, 7, 'GET /x of s').text()).toBe('       ');
    expect(logged).not.toHaveBeenCalled();
  });

  it('a stated length over the limit is refused before anything is read, and logged', () => {
    const { response, pulled } = answer([8]);
    expect(() => boundedAnswer(response, 7, 'GET /channels of https://s')).toThrow(AnswerTooLargeError);
    expect(pulled()).toBe(0);
    expect(logged).toHaveBeenCalledWith('Refused the answer of GET /channels of https://s: it is larger than 7 bytes');
  });

  it('an answer without a stated length fails its reading once it passes the limit, and the rest is not fetched', async () => {
    const { response, pulled, cancelled } = answer([4, 4, 4, 4], { stated: false });
    // The platform may wrap the stream's error in its own; the refusal's text stays in it.
    await expect(boundedAnswer(response, 6, 'GET /x of s').json()).rejects.toThrow(/Refused the answer of GET \/x of s/);
    expect(pulled()).toBeLessThan(4);
    expect(cancelled()).toBe(true);
    expect(logged).toHaveBeenCalledTimes(1);
  });

  it('keeps the status and headers', async () => {
    const { response } = answer([2], { status: 404 });
    const bounded = boundedAnswer(response, 10, 'GET /x of s');
    expect([bounded.status, bounded.headers.get('Content-Length'), await bounded.text()]).toEqual([404, '2', '  ']);
  });
});
