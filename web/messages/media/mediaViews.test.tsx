import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetApiClientForTests } from '../../foundation/session/apiClient';
import { installClient, stubFetch } from '../../foundation/testing/sessionTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { AuthedImage } from './AuthedImage';
import { AuthedVideo } from './AuthedVideo';
import { CopyLinkButton } from './CopyLinkButton';
import { objectUrlCache, uploadImages, uploadVideos } from './mediaCaches';
import { useCachedObjectUrl } from './useCachedObjectUrl';

const SERVER = 'https://chat.example.com';
const view = useTestRoot();

async function settle(rounds = 10) {
  for (let i = 0; i < rounds; i++) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
  }
}

beforeEach(() => {
  installClient({ [SERVER]: 'tok' });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
  resetApiClientForTests();
});

describe('AuthedImage', () => {
  it('keeps the placeholder for an answer that is not OK, and never asks another host', async () => {
    const requests = stubFetch(() => new Response('', { status: 404 }));
    view.render(<AuthedImage src={`${SERVER}/uploads/media/missing.png`} serverUrl={SERVER} />);
    await settle();
    expect(view.container.textContent).toBe('Loading…');
    view.render(<AuthedImage src="https://chat.example.com.evil.test/uploads/media/x.png" serverUrl={SERVER} />);
    await settle();
    expect(requests.map((r) => r.url)).toEqual([`${SERVER}/uploads/media/missing.png`]);
    expect(uploadImages.has(`${SERVER}/uploads/media/missing.png`)).toBe(false);
  });

  it('caches nothing when the view goes away before the answer', async () => {
    let answer: (response: Response) => void = () => {};
    stubFetch(() => new Promise<Response>((resolve) => (answer = resolve)));
    const src = `${SERVER}/uploads/media/late.png`;
    view.render(<AuthedImage src={src} serverUrl={SERVER} />);
    await settle(2);
    view.render(null);
    answer(new Response(new Uint8Array([1, 2, 3])));
    await settle();
    expect(uploadImages.has(src)).toBe(false);
  });

  it('shows a cached picture at once and passes its object URL to onClick', async () => {
    stubFetch(() => new Response(new Uint8Array([1, 2, 3])));
    const src = `${SERVER}/uploads/media/cached.png`;
    view.render(<AuthedImage src={src} serverUrl={SERVER} />);
    await settle();
    const url = uploadImages.peek(src)!;
    expect(url).toMatch(/^blob:/);
    const clicked = vi.fn();
    view.remount();
    view.render(<AuthedImage src={src} serverUrl={SERVER} onClick={clicked} />);
    const image = view.container.querySelector('img')!;
    expect(image.getAttribute('src')).toBe(url);
    expect(image.style.cursor).toBe('zoom-in');
    act(() => image.click());
    expect(clicked).toHaveBeenCalledWith(url);
  });
});

describe('AuthedVideo', () => {
  it('shows the progress while streaming, then the player', async () => {
    let push: (bytes: number) => void = () => {};
    let end: () => void = () => {};
    stubFetch(
      () =>
        new Response(
          new ReadableStream<Uint8Array>({
            start(controller) {
              push = (bytes) => controller.enqueue(new Uint8Array(bytes));
              end = () => controller.close();
            },
          }),
          { headers: { 'Content-Length': '4' } },
        ),
    );
    const src = `${SERVER}/uploads/media/clip.mp4`;
    view.render(<AuthedVideo src={src} serverUrl={SERVER} />);
    await settle();
    expect(view.container.textContent).toBe('▶Loading video…');
    push(1);
    await settle();
    expect(view.container.textContent).toBe('▶Loading video… 25%');
    push(3);
    end();
    await settle();
    const video = view.container.querySelector('video')!;
    expect(video.getAttribute('src')).toMatch(/^blob:/);
    expect(video.hasAttribute('controls')).toBe(true);
    expect(uploadVideos.has(src)).toBe(true);
  });

  it('does not buffer a video above the cap', async () => {
    stubFetch(() => new Response(new Uint8Array(8), { headers: { 'Content-Length': String(500 * 1024 * 1024) } }));
    const src = `${SERVER}/uploads/media/huge.mp4`;
    view.render(<AuthedVideo src={src} serverUrl={SERVER} />);
    await settle();
    expect(view.container.querySelector('video')).toBeNull();
    expect(view.container.textContent).toBe('▶Loading video…');
    expect(uploadVideos.has(src)).toBe(false);
  });
});

describe('useCachedObjectUrl with a bounded cache', () => {
  function Shown({ cache, id, bytes }: { cache: ReturnType<typeof objectUrlCache>; id: string; bytes: number }) {
    const { url } = useCachedObjectUrl(cache, id, async () => new Blob([new Uint8Array(bytes)]));
    return <span data-url={url ?? ''} />;
  }

  it('revokes evicted object URLs, but never one still shown', async () => {
    const revoke = vi.spyOn(URL, 'revokeObjectURL');
    const cache = objectUrlCache(10);
    view.render(<Shown cache={cache} id="a" bytes={8} />);
    await settle();
    const first = cache.peek('a')!;
    // "a" is still shown: storing "b" must not revoke it.
    view.render(
      <>
        <Shown cache={cache} id="a" bytes={8} />
        <Shown cache={cache} id="b" bytes={8} />
      </>,
    );
    await settle();
    expect(revoke).not.toHaveBeenCalledWith(first);
    expect(cache.bytes).toBe(16);
    // Once "a" is no longer shown it is evicted and its URL revoked.
    view.render(<Shown cache={cache} id="b" bytes={8} />);
    await settle();
    expect(revoke).toHaveBeenCalledWith(first);
    expect(cache.has('a')).toBe(false);
    expect(cache.bytes).toBe(8);
    revoke.mockRestore();
  });
});

describe('CopyLinkButton', () => {
  it('copies, shows "Copied" for 1,500 ms, and keeps the press to itself', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    const outer = vi.fn();
    view.render(
      <div onClick={outer}>
        <CopyLinkButton url="https://a.test/x" />
      </div>,
    );
    const button = () => view.container.querySelector('button')!;
    expect(button().getAttribute('aria-label')).toBe('Copy link');
    await act(async () => {
      button().click();
      await Promise.resolve();
      await Promise.resolve();
    });
    expect(writeText).toHaveBeenCalledWith('https://a.test/x');
    expect(outer).not.toHaveBeenCalled();
    expect(button().getAttribute('aria-label')).toBe('Copied');
    await act(async () => vi.advanceTimersByTime(1499));
    expect(button().getAttribute('aria-label')).toBe('Copied');
    await act(async () => vi.advanceTimersByTime(1));
    expect(button().getAttribute('aria-label')).toBe('Copy link');
  });

  it('ignores a clipboard failure', async () => {
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText: vi.fn(async () => Promise.reject(new Error('denied'))) } });
    view.render(<CopyLinkButton url="https://a.test/x" />);
    await act(async () => {
      view.container.querySelector('button')!.click();
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(view.container.querySelector('button')!.getAttribute('aria-label')).toBe('Copy link');
  });
});
