import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetApiClientForTests } from '../../foundation/session/apiClient';
import { installClient, stubFetch, type RecordedRequest } from '../../foundation/testing/sessionTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { resetOembedBases, setOembedBases } from './oembedLookup';
import { SpotifyEmbed } from './SpotifyEmbed';
import { YouTubeEmbed } from './YouTubeEmbed';

const SERVER = 'https://chat.example.com';
const view = useTestRoot();
let requests: RecordedRequest[];
/** Each link has a thumbnail of its own, so the page-wide image cache never answers for another test. */
const thumbnailOf = (link: string) => `https://thumbs.test/${encodeURIComponent(link)}.jpg`;

async function settle(rounds = 10) {
  for (let i = 0; i < rounds; i++) {
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
  }
}

beforeEach(() => {
  installClient({ [SERVER]: 'tok' });
  setOembedBases({ video: 'https://video.test', music: 'https://music.test' });
  requests = stubFetch((request) => {
    const url = new URL(request.url);
    const link = url.searchParams.get('url') ?? '';
    if (url.pathname === '/oembed' && link.includes('BROKEN')) return new Response('', { status: 404 });
    if (url.pathname === '/oembed') return Response.json({ title: `T ${link}`, author_name: 'Author', thumbnail_url: thumbnailOf(link) });
    return new Response(new Uint8Array([1]));
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  resetOembedBases();
  resetApiClientForTests();
});

describe('link cards', () => {
  it('a video card shows "Loading…", then title and author; pressing it passes the link', async () => {
    const pressed = vi.fn();
    view.render(<YouTubeEmbed videoId="aaaaaaaaaaa" url="https://youtu.be/aaaaaaaaaaa" serverUrl={SERVER} onPress={pressed} />);
    expect(view.container.textContent).toContain('Loading…');
    await settle();
    expect(requests[0]!.url).toBe(
      `https://video.test/oembed?url=${encodeURIComponent('https://www.youtube.com/watch?v=aaaaaaaaaaa')}&format=json`,
    );
    expect(requests[0]!.headers.get('Authorization')).toBeNull();
    expect(view.container.textContent).toContain('YouTube');
    expect(view.container.textContent).toContain('Author');
    act(() => view.container.querySelector<HTMLElement>('[data-link-card]')!.click());
    expect(pressed).toHaveBeenCalledWith('https://youtu.be/aaaaaaaaaaa');
    // The copy button's press stays its own.
    pressed.mockClear();
    act(() => view.container.querySelector<HTMLElement>('button[aria-label="Copy link"]')!.click());
    expect(pressed).not.toHaveBeenCalled();
  });

  it('a failed lookup hides the card, and is not repeated by a later card', async () => {
    view.render(<YouTubeEmbed videoId="BROKENxxxxx" url="u" serverUrl={SERVER} onPress={() => {}} />);
    await settle();
    expect(view.container.innerHTML).toBe('');
    view.remount();
    view.render(<YouTubeEmbed videoId="BROKENxxxxx" url="u" serverUrl={SERVER} onPress={() => {}} />);
    await settle();
    expect(view.container.innerHTML).toBe('');
    expect(requests.filter((r) => r.url.includes('/oembed'))).toHaveLength(1);
  });

  it('a music card shows the item type label and loads its cover through the proxy', async () => {
    const url = 'https://open.spotify.com/show/4uLU6hMCjMI75M1A2tKUQC';
    view.render(<SpotifyEmbed url={url} spotifyType="show" serverUrl={SERVER} onPress={() => {}} />);
    await settle();
    expect(requests[0]!.url).toBe(`https://music.test/oembed?url=${encodeURIComponent(url)}`);
    expect(view.container.textContent).toContain('Spotify');
    expect(view.container.textContent).toContain('Podcast');
    expect(view.container.textContent).not.toContain('Author');
    const thumbnail = requests.find((r) => r.url.includes('/proxy-image'))!;
    expect(thumbnail.url).toBe(`${SERVER}/proxy-image?url=${encodeURIComponent(thumbnailOf(url))}`);
    expect(thumbnail.headers.get('Authorization')).toBe('Bearer tok');
    expect(requests.some((r) => r.url.startsWith('https://thumbs.test'))).toBe(false);
  });
});
