import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetApiClientForTests } from '../../foundation/session/apiClient';
import { stubFetch } from '../../foundation/testing/sessionTestKit';
import { resetStore } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { useAppStore } from '../../foundation/store/appStore';
import { fakeWorld, SERVER, settle, TOKEN, type FakeWorld } from '../testing/contentTestKit';
import { MessageContent, type MessageContentProps } from './MessageContent';
import { testMember } from '../../foundation/testing/testMember';
import { isolatedTexts, OVERRIDE_NAME } from '../../foundation/testing/isolation';

const shellOpen = vi.hoisted(() => vi.fn(async (_path: string) => {}));
vi.mock('../../foundation/host/frameworkCommands', () => ({ shellOpen }));

const ME = { publicKey: 'M'.repeat(43), username: 'Robin' };

let world: FakeWorld;
const view = useTestRoot();

beforeEach(() => {
  resetStore();
  world = fakeWorld();
  shellOpen.mockClear();
});

afterEach(() => {
  vi.unstubAllGlobals();
  resetApiClientForTests();
});

function show(content: string, props: Partial<MessageContentProps> = {}) {
  view.render(<MessageContent content={content} serverUrl={SERVER} identity={ME} {...props} />);
  return view.container;
}

const all = (css: string) => [...document.body.querySelectorAll<HTMLElement>(css)];
const copyButtons = () => all('button[aria-label="Copy link"]');

describe('text, links and Markdown', () => {
  it('with one link, the copy button follows the link', () => {
    const root = show('see https://a.test/x now');
    const link = root.querySelector('[data-link-url="https://a.test/x"]')!;
    expect(link.textContent).toBe('https://a.test/x');
    expect(copyButtons()).toHaveLength(1);
    expect(link.nextElementSibling?.getAttribute('aria-label')).toBe('Copy link');
  });

  it('with two links, each shows inline without a button and a row of two buttons follows', () => {
    const root = show('https://a.test/x and https://b.test/y');
    expect(root.querySelectorAll('[data-link-url]')).toHaveLength(2);
    const buttons = copyButtons();
    expect(buttons).toHaveLength(2);
    for (const button of buttons) expect(button.parentElement?.querySelector('[data-link-url]')).toBeNull();
  });

  it('a word between double asterisks is bold; a line without trigger never goes through Markdown', () => {
    const root = show('a **bold** word\nplain line');
    const strong = root.querySelector('strong')!;
    expect(strong.textContent).toBe('bold');
    expect(strong.style.fontWeight).toBe('700');
    expect(root.querySelectorAll('[data-markdown-line]')).toHaveLength(1);
    expect(root.textContent).toContain('plain line');
  });

  it('a Markdown link to an http URL is split by the tokeniser: label shown as written, URL as a link', () => {
    const root = show('[site](https://a.test/x)');
    expect(root.textContent).toContain('[site](');
    expect(root.querySelector('[data-link-url="https://a.test/x)"]')?.textContent).toBe('https://a.test/x)');
  });

  it('a Markdown link with another scheme is muted text with no action', () => {
    const root = show('[file](file:///etc/passwd) [mail](mailto:a@b.test)');
    expect(root.querySelectorAll('[role="link"]')).toHaveLength(0);
    expect(root.querySelectorAll('a')).toHaveLength(0);
    expect(root.textContent).toContain('file');
    expect(root.textContent).toContain('mail');
  });

  it('a link asks first; "Cancel" opens nothing, "Open" opens once and closes', async () => {
    const root = show('go https://a.test/x');
    const link = root.querySelector<HTMLElement>('[data-link-url]')!;
    act(() => link.click());
    expect(document.body.textContent).toContain('Open external link?');
    const button = (text: string) => all('button').find((b) => b.textContent === text)!;
    act(() => button('Cancel').click());
    expect(document.body.textContent).not.toContain('Open external link?');
    expect(shellOpen).not.toHaveBeenCalled();

    act(() => link.click());
    act(() => button('Open').click());
    await settle(2);
    expect(shellOpen).toHaveBeenCalledTimes(1);
    expect(shellOpen).toHaveBeenCalledWith('https://a.test/x');
    expect(document.body.textContent).not.toContain('Open external link?');
  });

  it('a fenced code block is one block of all its lines; links in it are code, the lines around it are read as usual', async () => {
    const root = show('see:\n```ts\nconst a = "https://pics.test/a.png";\n**not bold**\n```\n**bold** after');
    await settle();
    const blocks = root.querySelectorAll('pre');
    expect(blocks).toHaveLength(1);
    expect(blocks[0]!.textContent).toBe('const a = "https://pics.test/a.png";\n**not bold**');
    expect(blocks[0]!.getAttribute('data-language')).toBe('ts');
    expect(root.querySelectorAll('[data-link-url], [data-media-row], img')).toHaveLength(0);
    expect(world.requests).toHaveLength(0);
    expect(root.querySelector('strong')?.textContent).toBe('bold');
    expect(root.textContent).not.toContain('```');
  });

  it('the spaces between a Markdown text and what stands beside it stay', () => {
    const root = show('**see** :nosuchcode: and **this**');
    expect(root.querySelector('[data-content-lines]')!.textContent).toBe('see :nosuchcode: and this');
  });

  it.each([
    ['a paragraph line stays in the line, no box of its own', 'a **b** c', 'p, div, pre, blockquote', 0],
    ['a quote keeps its block', '> quoted *text*', 'blockquote', 1],
  ])('Markdown: %s', (_case, text, css, count) => {
    const root = show(`@everyone ${text}`);
    const line = root.querySelector('[data-markdown-line]')!;
    expect(line.tagName).toBe('SPAN');
    expect(line.querySelectorAll(css)).toHaveLength(count);
  });

  it('raw HTML is shown as text', () => {
    const root = show('<b>not bold</b> and <i>x</i>');
    expect(root.querySelector('b')).toBeNull();
    expect(root.querySelector('i')).toBeNull();
    expect(root.textContent).toContain('<b>not bold</b>');
  });
});

describe('mentions and emojis', () => {
  it('draws member, role and everyone chips; an unsafe role colour is never used', () => {
    const key = 'K'.repeat(43);
    useAppStore.getState().setRoles(SERVER, [
      { id: '1', name: 'Mod', color: '#00ff00', isBuiltIn: false, display: 'hoist' },
      { id: '2', name: 'Evil', color: 'red;background:url(https://evil.test/x)', isBuiltIn: false, display: 'hoist' },
    ]);
    useAppStore.getState().setMembers(SERVER, [testMember(key, 'kim', { nickname: 'Kimmy' })]);
    const root = show(`@${key} @mod @evil @everyone`);
    expect(root.querySelector('[data-mention]')?.textContent).toBe('@Kimmy');
    const mod = root.querySelector<HTMLElement>('[data-role-mention="mod"]')!;
    expect(mod.textContent).toBe('@mod');
    expect(mod.getAttribute('style')).toContain('#00ff0033');
    const evil = root.querySelector<HTMLElement>('[data-role-mention="evil"]')!;
    expect(evil.getAttribute('style')).not.toContain('evil.test');
    expect(root.querySelector('[data-everyone-mention]')?.textContent).toBe('everyone');
    expect(root.querySelector('[data-message-content]')?.hasAttribute('data-mentions-me')).toBe(true);
  });

  it("draws a member mention chip's name direction-isolated", () => {
    const key = 'K'.repeat(43);
    useAppStore.getState().setMembers(SERVER, [testMember(key, 'kim', { nickname: OVERRIDE_NAME })]);
    const root = show(`hi @${key}`);
    const chip = root.querySelector('[data-mention]')!;
    expect(chip.textContent).toBe(`@${OVERRIDE_NAME}`);
    expect(isolatedTexts(chip)).toEqual([OVERRIDE_NAME]);
  });

  it('no highlight when asked not to', () => {
    const root = show('@everyone', { highlightMention: false });
    expect(root.querySelector('[data-message-content]')?.hasAttribute('data-mentions-me')).toBe(false);
  });

  it('a lone custom emoji is 40 px, in a sentence 20 px; an unknown shortcode stays text', () => {
    useAppStore.getState().setCustomEmojis(SERVER, '1', [{ name: 'party', url: '/emojis/party.png' }]);
    let root = show(':party:');
    let image = root.querySelector('img')!;
    expect(image.getAttribute('src')).toBe(`${SERVER}/emojis/party.png`);
    expect(image.getAttribute('alt')).toBe(':party:');
    expect(image.getAttribute('width')).toBe('40');
    root = show('what a :party: today :nosuchcode:');
    image = root.querySelector('img')!;
    expect(image.getAttribute('width')).toBe('20');
    expect(root.textContent).toContain(':nosuchcode:');
  });

  it('a custom emoji whose address leaves the server is not loaded', () => {
    useAppStore.getState().setCustomEmojis(SERVER, '1', [{ name: 'bad', url: '@evil.test/x.png' }]);
    const root = show(':bad:');
    expect(root.querySelector('img')).toBeNull();
    expect(root.textContent).toBe(':bad:');
  });
});

describe('media', () => {
  it('an upload-store image is fetched with the bearer token and shown from an object URL', async () => {
    const root = show(`${SERVER}/uploads/media/cat.png`);
    expect(root.textContent).toContain('Loading…');
    await settle();
    const requests = world.to(`${SERVER}/uploads/media/cat.png`);
    expect(requests).toHaveLength(1);
    expect(requests[0]!.headers.get('Authorization')).toBe(`Bearer ${TOKEN}`);
    expect(root.querySelector('img')?.getAttribute('src')).toMatch(/^blob:/);
  });

  it('a look-alike host never gets the token: it goes through the proxy like any outside image', async () => {
    const lookAlike = 'https://chat.example.com.evil.test/uploads/media/x.png';
    const root = show(lookAlike);
    await settle();
    expect(world.to('https://chat.example.com.evil.test')).toHaveLength(0);
    const proxied = world.to(`${SERVER}/proxy-image?`);
    expect(proxied).toHaveLength(1);
    expect(proxied[0]!.url).toBe(`${SERVER}/proxy-image?url=${encodeURIComponent(lookAlike)}`);
    expect(proxied[0]!.url).not.toContain('token');
    expect(proxied[0]!.headers.get('Authorization')).toBe(`Bearer ${TOKEN}`);
    expect(root.querySelector('img')?.getAttribute('src')).toMatch(/^blob:/);
  });

  it.each([
    ['answers with an error', () => new Response('', { status: 502 })],
    ['cannot be reached', () => Promise.reject(new TypeError('Load failed'))],
  ])('an outside image the proxy %s shows as a broken image, asked for once', async (_case, answer) => {
    const requests = stubFetch(answer);
    const root = show('https://pics.test/gone.png');
    await settle();
    const image = root.querySelector<HTMLImageElement>('[data-proxied-image]')!;
    expect(image.getAttribute('src')).toBe('data:,');
    expect(image.hasAttribute('alt')).toBe(false);
    expect(requests).toHaveLength(1);
  });

  it('an outside video is not loaded; it is offered as a link', async () => {
    const root = show('https://videos.test/clip.mp4');
    await settle();
    expect(root.querySelector('video')).toBeNull();
    expect(root.querySelector('[data-link-url="https://videos.test/clip.mp4"]')).not.toBeNull();
    expect(world.requests).toHaveLength(0);
  });

  it('a Markdown image loads through the proxy only when absolute http(s)', async () => {
    // Lower-case web addresses are split off by the tokeniser; an upper-case scheme reaches Markdown.
    const root = show('![a](HTTPS://pics.test/a.png) ![b](//pics.test/b.png) ![c](/c.png) ![d](data:image/png;base64,AA)');
    await settle();
    expect(world.requests.map((r) => r.url)).toEqual([`${SERVER}/proxy-image?url=${encodeURIComponent('HTTPS://pics.test/a.png')}`]);
    const images = root.querySelectorAll('img');
    expect(images).toHaveLength(1);
    expect(images[0]!.getAttribute('alt')).toBe('a');
    expect(images[0]!.getAttribute('src')).toMatch(/^blob:/);
  });

  it('two cards of one video make one oEmbed request; the thumbnail comes through the proxy', async () => {
    const url = 'https://www.youtube.com/watch?v=dQw4w9WgXcQ';
    const root = show(`${url} ${url}`);
    await settle();
    expect(world.requests.filter((r) => new URL(r.url).pathname === '/oembed')).toHaveLength(1);
    expect(world.to('https://thumbs.test')).toHaveLength(0);
    expect(world.to(`${SERVER}/proxy-image?url=${encodeURIComponent('https://thumbs.test/t.jpg')}`).length).toBeGreaterThan(0);
    expect(root.querySelectorAll('[data-link-card]')).toHaveLength(2);
    expect(root.textContent).toContain('Author');
  });

  it('clicking a proxied image opens the viewer, which zooms between 25 % and 800 %', async () => {
    const root = show('https://pics.test/zoom.png');
    await settle();
    act(() => root.querySelector<HTMLElement>('[data-proxied-image]')!.click());
    await settle(4);
    const level = () => document.body.querySelector('[data-zoom-level]')!.textContent;
    expect(level()).toBe('100%');
    const press = (label: string) => act(() => document.body.querySelector<HTMLElement>(`button[aria-label="${label}"]`)!.click());
    for (let i = 0; i < 40; i++) press('Zoom in');
    expect(level()).toBe('800%');
    for (let i = 0; i < 40; i++) press('Zoom out');
    expect(level()).toBe('25%');
    press('Close');
    expect(document.body.querySelector('[data-zoom-level]')).toBeNull();
  });
});
