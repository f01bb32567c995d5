import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  canonicalWatchUrl,
  musicOembedUrl,
  oembedBases,
  PreviewLookups,
  readMusicPreview,
  readVideoPreview,
  resetOembedBases,
  setOembedBases,
  videoOembedUrl,
  type EmbedPreview,
} from './oembedLookup';

afterEach(() => {
  resetOembedBases();
  vi.useRealTimers();
});

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

describe('oEmbed addresses', () => {
  it('asks the services for the canonical links', () => {
    expect(canonicalWatchUrl('dQw4w9WgXcQ')).toBe('https://www.youtube.com/watch?v=dQw4w9WgXcQ');
    expect(videoOembedUrl('dQw4w9WgXcQ')).toBe(
      'https://www.youtube.com/oembed?url=https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3DdQw4w9WgXcQ&format=json',
    );
    expect(musicOembedUrl('https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC?si=1')).toBe(
      'https://open.spotify.com/oembed?url=https%3A%2F%2Fopen.spotify.com%2Ftrack%2F4uLU6hMCjMI75M1A2tKUQC%3Fsi%3D1',
    );
  });

  it('takes other base addresses as settings, keeping the canonical link', () => {
    setOembedBases({ video: 'http://127.0.0.1:4000/youtube' });
    expect(oembedBases()).toEqual({ video: 'http://127.0.0.1:4000/youtube', music: 'https://open.spotify.com' });
    expect(videoOembedUrl('dQw4w9WgXcQ')).toBe(
      'http://127.0.0.1:4000/youtube/oembed?url=https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3DdQw4w9WgXcQ&format=json',
    );
    resetOembedBases();
    expect(oembedBases().video).toBe('https://www.youtube.com');
  });
});

describe('reading answers', () => {
  it.each([
    [{ title: 'T', author_name: 'A', thumbnail_url: 'https://i/x.jpg' }, { title: 'T', authorName: 'A', thumbnailUrl: 'https://i/x.jpg' }],
    [{ title: 5, author_name: null, thumbnail_url: 7 }, { title: '', authorName: '', thumbnailUrl: null }],
    [null, { title: '', authorName: '', thumbnailUrl: null }],
    ['text', { title: '', authorName: '', thumbnailUrl: null }],
  ])('video %j', (answer, expected) => {
    expect(readVideoPreview(answer)).toEqual(expected);
  });

  it('music previews have no author', () => {
    expect(readMusicPreview({ title: 'Song', author_name: 'X', thumbnail_url: 'https://i/y.jpg' })).toEqual({
      title: 'Song',
      thumbnailUrl: 'https://i/y.jpg',
    });
  });
});

describe('PreviewLookups', () => {
  it('shares one request among concurrent lookups and caches the answer', async () => {
    const lookups = new PreviewLookups<EmbedPreview>(readVideoPreview);
    const fetchImpl = vi.fn(async () => json({ title: 'T', author_name: 'A', thumbnail_url: 'u' }));
    expect(lookups.cached('id')).toBeUndefined();
    const [a, b] = await Promise.all([lookups.lookup('id', 'x', fetchImpl), lookups.lookup('id', 'x', fetchImpl)]);
    expect(fetchImpl).toHaveBeenCalledTimes(1);
    expect(a).toEqual({ title: 'T', authorName: 'A', thumbnailUrl: 'u' });
    expect(b).toBe(a);
    expect(lookups.cached('id')).toBe(a);
  });

  it('sends no credentials', async () => {
    const lookups = new PreviewLookups<EmbedPreview>(readVideoPreview);
    const fetchImpl = vi.fn(async (_url: string, _init: RequestInit) => json({}));
    await lookups.lookup('id', 'https://x.test/oembed', fetchImpl);
    expect(fetchImpl.mock.calls[0]![1]).toMatchObject({ credentials: 'omit', referrerPolicy: 'no-referrer' });
  });

  it.each([
    ['a refusal', async () => json({ error: 'no' }, 404)],
    ['a failure', async () => Promise.reject(new TypeError('network'))],
    ['a body that is not JSON', async () => new Response('<html>', { status: 200 })],
  ])('caches null after %s, so it is not asked again', async (_name, answer) => {
    const lookups = new PreviewLookups<EmbedPreview>(readVideoPreview);
    const fetchImpl = vi.fn(answer);
    expect(await lookups.lookup('id', 'x', fetchImpl)).toBeNull();
    expect(lookups.cached('id')).toBeNull();
  });

  it('gives up after 8,000 ms and caches null', async () => {
    vi.useFakeTimers();
    const lookups = new PreviewLookups<EmbedPreview>(readVideoPreview);
    let signal: AbortSignal | undefined;
    const fetchImpl = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_resolve, reject) => {
          signal = init.signal ?? undefined;
          signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
        }),
    );
    const result = lookups.lookup('id', 'x', fetchImpl);
    await vi.advanceTimersByTimeAsync(7999);
    expect(signal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(signal?.aborted).toBe(true);
    expect(await result).toBeNull();
    expect(lookups.cached('id')).toBeNull();
  });

  it('starts a new lookup once the last one has ended only when nothing is cached', async () => {
    const lookups = new PreviewLookups<EmbedPreview>(readVideoPreview);
    const fetchImpl = vi.fn(async () => json({ title: 'T' }));
    await lookups.lookup('a', 'x', fetchImpl);
    await lookups.lookup('b', 'y', fetchImpl);
    expect(fetchImpl).toHaveBeenCalledTimes(2);
  });
});
