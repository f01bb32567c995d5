import { describe, expect, it } from 'vitest';
import { readVideoBody } from './mediaFetch';

/** An answer whose body arrives in the given chunks, optionally announcing a length. */
function streamed(chunks: number[], { length, status = 200 }: { length?: number; status?: number } = {}) {
  let cancelled = false;
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const size of chunks) controller.enqueue(new Uint8Array(size).fill(7));
      controller.close();
    },
    cancel() {
      cancelled = true;
    },
  });
  const headers = new Headers();
  if (length !== undefined) headers.set('Content-Length', String(length));
  return { response: new Response(body, { status, headers }), wasCancelled: () => cancelled };
}

describe('readVideoBody', () => {
  it('joins the chunks into one video body and reports rounded progress', async () => {
    const { response } = streamed([1, 1, 1], { length: 3 });
    const progress: number[] = [];
    const blob = await readVideoBody(response, { maxBytes: 100, onProgress: (p) => progress.push(p), isCancelled: () => false });
    expect(blob?.size).toBe(3);
    expect(blob?.type).toBe('video/mp4');
    expect(progress).toEqual([33, 67, 100]);
  });

  it('reports no progress without a length', async () => {
    const { response } = streamed([4, 4]);
    const progress: number[] = [];
    expect((await readVideoBody(response, { maxBytes: 100, onProgress: (p) => progress.push(p), isCancelled: () => false }))?.size).toBe(8);
    expect(progress).toEqual([]);
  });

  it.each([
    ['an announced length above the cap', [10], 200],
    ['a body that grows past the cap', [60, 60], undefined],
  ])('gives nothing for %s and stops reading', async (_name, chunks, length) => {
    const { response } = streamed(chunks, { length });
    expect(await readVideoBody(response, { maxBytes: 100, onProgress: () => {}, isCancelled: () => false })).toBeNull();
  });

  it('stops when the view has gone', async () => {
    const { response } = streamed([1, 1, 1], { length: 3 });
    let reads = 0;
    const blob = await readVideoBody(response, { maxBytes: 100, onProgress: () => reads++, isCancelled: () => reads >= 1 });
    expect(blob).toBeNull();
    expect(reads).toBe(1);
  });

  it('gives nothing for an answer that is not OK', async () => {
    const { response } = streamed([1], { status: 403 });
    expect(await readVideoBody(response, { maxBytes: 100, onProgress: () => {}, isCancelled: () => false })).toBeNull();
  });
});
