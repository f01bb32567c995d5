import { describe, expect, it } from 'vitest';
import { filterMarkdownAddress, isOpenableLink, markdownImageSource } from './markdownAddress';

describe('filterMarkdownAddress', () => {
  it.each([
    ['https://x.test/a', 'https://x.test/a'],
    ['http://x.test', 'http://x.test'],
    ['HTTPS://x.test', 'HTTPS://x.test'],
    ['irc://irc.test/chan', 'irc://irc.test/chan'],
    ['ircs://irc.test/chan', 'ircs://irc.test/chan'],
    ['mailto:a@b.test', 'mailto:a@b.test'],
    ['xmpp:a@b.test', 'xmpp:a@b.test'],
    ['/relative/path', '/relative/path'],
    ['relative.png', 'relative.png'],
    ['//host.test/x.png', '//host.test/x.png'],
    ['#anchor', '#anchor'],
    ['?q=a:b', '?q=a:b'],
    ['a/b:c', 'a/b:c'],
    ['javascript:alert(1)', ''],
    ['JavaScript:alert(1)', ''],
    ['vbscript:msgbox', ''],
    ['data:text/html;base64,PHNjcmlwdD4=', ''],
    ['file:///etc/passwd', ''],
    ['ftp://x.test', ''],
    ['jav%09ascript:alert(1)', ''],
  ])('%j -> %j', (input, expected) => {
    expect(filterMarkdownAddress(input)).toBe(expected);
  });
});

describe('what may be opened or loaded', () => {
  it.each([
    ['https://x.test/a.png', true],
    ['http://x.test/a.png', true],
    ['//x.test/a.png', false],
    ['/a.png', false],
    ['a.png', false],
    ['mailto:a@b.test', false],
    ['file:///tmp/a.png', false],
    ['', false],
    [undefined, false],
    [null, false],
  ])('%j: %s', (address, allowed) => {
    expect(isOpenableLink(address)).toBe(allowed);
    expect(markdownImageSource(address)).toBe(allowed ? address : null);
  });
});
