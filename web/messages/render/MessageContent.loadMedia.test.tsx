import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetApiClientForTests } from '../../foundation/session/apiClient';
import { resetStore } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { useAppStore } from '../../foundation/store/appStore';
import type { CustomEmoji } from '../../foundation/model';
import { fakeWorld, SERVER, settle, type FakeWorld } from '../testing/contentTestKit';
import { MessageContent } from './MessageContent';

vi.mock('../../foundation/host/frameworkCommands', () => ({ shellOpen: vi.fn(async () => {}) }));

const ME = { publicKey: 'M'.repeat(43), username: 'Robin' };

let world: FakeWorld;
const view = useTestRoot();

beforeEach(() => {
  resetStore();
  world = fakeWorld();
  useAppStore.getState().setCustomEmojis(SERVER, 'v1', [{ name: 'ourcat', url: '/emojis/ourcat.png' } as CustomEmoji]);
});

afterEach(() => {
  vi.unstubAllGlobals();
  resetApiClientForTests();
});

describe('content shown with loadMedia "never"', () => {
  it.each([
    ['an upload-store picture', `${SERVER}/uploads/media/a.png`, `${SERVER}/uploads/media/a.png`],
    ['an outside picture', 'https://pics.test/a.png', 'https://pics.test/a.png'],
    ['an upload-store video', `${SERVER}/uploads/media/v.mp4`, `${SERVER}/uploads/media/v.mp4`],
    ['a YouTube link', 'https://www.youtube.com/watch?v=dQw4w9WgXcQ', 'https://www.youtube.com/watch?v=dQw4w9WgXcQ'],
    ['a Spotify link', 'https://open.spotify.com/track/abc123', 'https://open.spotify.com/track/abc123'],
    // Lower-case web addresses are split off by the tokeniser; an upper-case scheme reaches Markdown.
    ['a Markdown picture', '![a](HTTPS://pics.test/m.png)', 'HTTPS://pics.test/m.png'],
  ])('%s loads nothing and shows its address as a link', async (_kind, content, address) => {
    view.render(<MessageContent content={content} serverUrl={SERVER} identity={ME} loadMedia="never" />);
    await settle();
    expect(world.requests.map((r) => r.url)).toEqual([]);
    expect(view.container.querySelectorAll('img, video, iframe')).toHaveLength(0);
    expect(view.container.querySelector(`[role="link"][data-link-url="${address}"]`)?.textContent).toBe(address);
  });

  it('a custom emoji shows by name; a Unicode shortcode still shows its emoji', async () => {
    view.render(<MessageContent content=":ourcat: :smile:" serverUrl={SERVER} identity={ME} loadMedia="never" />);
    await settle();
    expect(view.container.querySelector('img')).toBeNull();
    expect(view.container.textContent).toContain(':ourcat:');
    expect(view.container.textContent).toContain('😄');
  });

  it('without the option the same picture is fetched (the option is what stops it)', async () => {
    view.render(<MessageContent content="https://pics.test/a.png" serverUrl={SERVER} identity={ME} />);
    await settle();
    expect(world.to(`${SERVER}/proxy-image?`)).toHaveLength(1);
  });
});
