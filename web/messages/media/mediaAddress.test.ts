import { describe, expect, it } from 'vitest';
import { isHttpUrl, proxyImagePath, proxyImageUrl, serverAssetUrl, uploadStorePath } from './mediaAddress';

describe('proxyImageUrl', () => {
  it.each([
    ['https://chat.example.com', 'https://cdn.example.org/a.png', 'https://chat.example.com/proxy-image?url=https%3A%2F%2Fcdn.example.org%2Fa.png'],
    ['http://127.0.0.1:4000', 'https://x.test/a b.png?size=2&t=1#f', 'http://127.0.0.1:4000/proxy-image?url=https%3A%2F%2Fx.test%2Fa%20b.png%3Fsize%3D2%26t%3D1%23f'],
    ['https://chat.example.com/base', 'http://x.test/é.gif', 'https://chat.example.com/base/proxy-image?url=http%3A%2F%2Fx.test%2F%C3%A9.gif'],
  ])('%s + %s', (server, image, expected) => {
    expect(proxyImageUrl(server, image)).toBe(expected);
  });

  it('never carries a token', () => {
    expect(proxyImageUrl('https://chat.example.com', 'https://x.test/a.png?token=1')).not.toMatch(/&token=/);
    expect(proxyImagePath('https://x.test/a.png')).toBe('/proxy-image?url=https%3A%2F%2Fx.test%2Fa.png');
  });
});

describe('uploadStorePath: the token goes only to the server itself', () => {
  const server = 'https://chat.example.com';
  it.each([
    ['https://chat.example.com/uploads/media/x.png', '/uploads/media/x.png'],
    ['https://chat.example.com/uploads/media/x.png?w=20', '/uploads/media/x.png?w=20'],
    ['https://CHAT.example.com:443/uploads/media/x.png', '/uploads/media/x.png'],
    ['https://chat.example.com/uploads/media/sub/x.mp4', '/uploads/media/sub/x.mp4'],
    // look-alike hosts and other origins
    ['https://chat.example.com.evil.test/uploads/media/x.png', null],
    ['https://chat.example.com:8443/uploads/media/x.png', null],
    ['http://chat.example.com/uploads/media/x.png', null],
    ['https://evil.test/uploads/media/x.png', null],
    ['https://chat.example.com@evil.test/uploads/media/x.png', null],
    ['https://user:pw@chat.example.com/uploads/media/x.png', null],
    ['https://evil.test/?u=https://chat.example.com/uploads/media/x.png', null],
    // paths outside the upload folder
    ['https://chat.example.com/proxy-image?url=/uploads/media/x.png', null],
    ['https://chat.example.com/uploads/media/', null],
    ['https://chat.example.com/uploads/media/../../me/permissions', null],
    ['https://chat.example.com/uploads/media/%2e%2e/%2e%2e/me', null],
    ['https://chat.example.com/other/uploads/media/x.png', null],
    ['not a url', null],
  ])('%s', (src, expected) => {
    expect(uploadStorePath(server, src)).toBe(expected);
  });

  it('keeps the port apart: a server on :4000 is not a server on :40001', () => {
    expect(uploadStorePath('http://127.0.0.1:4000', 'http://127.0.0.1:40001/uploads/media/x.png')).toBeNull();
    expect(uploadStorePath('http://127.0.0.1:4000', 'http://127.0.0.1:4000/uploads/media/x.png')).toBe('/uploads/media/x.png');
  });

  it('honours a base path of the server URL', () => {
    expect(uploadStorePath('https://h.test/chat', 'https://h.test/chat/uploads/media/x.png')).toBe('/uploads/media/x.png');
    expect(uploadStorePath('https://h.test/chat', 'https://h.test/uploads/media/x.png')).toBeNull();
  });
});

describe('isHttpUrl and serverAssetUrl', () => {
  it.each([
    ['https://x.test/a.png', true],
    ['http://x.test', true],
    ['//x.test/a.png', false],
    ['/a.png', false],
    ['javascript:alert(1)', false],
    ['data:image/png;base64,AA', false],
    ['ftp://x.test/a.png', false],
  ])('isHttpUrl(%s) = %s', (text, expected) => {
    expect(isHttpUrl(text)).toBe(expected);
  });

  it.each([
    ['/emojis/party.png', 'http://127.0.0.1:4000/emojis/party.png'],
    ['//evil.test/x.png', 'http://127.0.0.1:4000/evil.test/x.png'],
    ['/\\evil.test/x.png', 'http://127.0.0.1:4000/evil.test/x.png'],
    ['/\\\\evil.test/x.png', null],
    ['/@evil.test/x.png', 'http://127.0.0.1:4000/@evil.test/x.png'],
    ['/../../x.png', 'http://127.0.0.1:4000/x.png'],
    ['/emojis/a b.png?v=2', 'http://127.0.0.1:4000/emojis/a%20b.png?v=2'],
    ['@evil.test/x.png', null],
    ['.evil.test/x.png', null],
    ['https://evil.test/x.png', null],
  ])('serverAssetUrl(%s)', (path, expected) => {
    expect(serverAssetUrl('http://127.0.0.1:4000', path)).toBe(expected);
  });

  it.each([
    ['https://h.test/chat', '/emojis/p.webp', 'https://h.test/chat/emojis/p.webp'],
    ['https://h.test/chat/', '/emojis/p.webp', 'https://h.test/chat/emojis/p.webp'],
    ['https://h.test/chat', '//evil.test/p.webp', 'https://h.test/chat/evil.test/p.webp'],
    ['https://user:pw@h.test', '/emojis/p.webp', null],
    ['not a url', '/emojis/p.webp', null],
    ['javascript:alert(1)//', '/x', null],
  ])('serverAssetUrl(%s, %s) keeps the base path and the origin', (serverUrl, path, expected) => {
    expect(serverAssetUrl(serverUrl, path)).toBe(expected);
  });
});
