import { describe, expect, it } from 'vitest';
import { tokenizeMessageContent } from '../content/messageTokens';
import { hasMarkdownTrigger, layoutContent } from './contentLayout';

const SERVER = 'https://chat.example.com';

describe('hasMarkdownTrigger', () => {
  it.each([
    ['plain words, no markup', false],
    ['a **bold** word', true],
    ['snake_case', true],
    ['`code`', true],
    ['~strike~', true],
    ['# heading', true],
    ['[label](', true],
    ['> quote', true],
    ['back\\slash', true],
    ['<b>html</b>', true],
    ['a < b and c = d', false],
    ['1. list - item + more', false],
  ])('%j -> %s', (text, expected) => {
    expect(hasMarkdownTrigger(text)).toBe(expected);
  });
});

describe('layoutContent', () => {
  it('keeps inline tokens in order and lists the links', () => {
    const layout = layoutContent(tokenizeMessageContent('see https://a.test/x and https://b.test/y', []), SERVER);
    expect(layout.inline.map((t) => t.type)).toEqual(['text', 'link', 'text', 'link']);
    expect(layout.links).toEqual(['https://a.test/x', 'https://b.test/y']);
    expect(layout.media).toEqual([]);
  });

  it.each([
    [`${SERVER}/uploads/media/cat.png`, { kind: 'upload-image', url: `${SERVER}/uploads/media/cat.png` }],
    ['https://chat.example.com.evil.test/uploads/media/cat.png', { kind: 'proxied-image', url: 'https://chat.example.com.evil.test/uploads/media/cat.png' }],
    ['https://pics.test/uploads/media/cat.png', { kind: 'proxied-image', url: 'https://pics.test/uploads/media/cat.png' }],
    ['https://pics.test/cat.gif', { kind: 'proxied-image', url: 'https://pics.test/cat.gif' }],
    [`${SERVER}/uploads/media/clip.mp4`, { kind: 'upload-video', url: `${SERVER}/uploads/media/clip.mp4` }],
    ['https://videos.test/clip.webm', { kind: 'outside-video', url: 'https://videos.test/clip.webm' }],
    ['https://chat.example.com:8443/uploads/media/clip.mp4', { kind: 'outside-video', url: 'https://chat.example.com:8443/uploads/media/clip.mp4' }],
    ['https://www.youtube.com/watch?v=dQw4w9WgXcQ', { kind: 'youtube', url: 'https://www.youtube.com/watch?v=dQw4w9WgXcQ', videoId: 'dQw4w9WgXcQ' }],
    [
      'https://open.spotify.com/album/4uLU6hMCjMI75M1A2tKUQC',
      { kind: 'spotify', url: 'https://open.spotify.com/album/4uLU6hMCjMI75M1A2tKUQC', spotifyType: 'album' },
    ],
  ])('media %s', (url, item) => {
    const layout = layoutContent(tokenizeMessageContent(`look ${url}`, []), SERVER);
    expect(layout.media).toEqual([item]);
    expect(layout.inline.map((t) => t.type)).toEqual(['text']);
    expect(layout.links).toEqual([]);
  });

  it('keeps breaks, mentions and emoji shortcodes inline', () => {
    const key = 'A'.repeat(43);
    const layout = layoutContent(tokenizeMessageContent(`hi @${key}\n@everyone :wave:`, []), SERVER);
    expect(layout.inline.map((t) => t.type)).toEqual(['text', 'mention', 'break', 'everyone_mention', 'text', 'custom_emoji']);
  });
});
