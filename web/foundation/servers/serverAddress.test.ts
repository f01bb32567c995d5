import { describe, expect, it } from 'vitest';
import { normalizeServerAddress } from './serverAddress';

describe('normalizeServerAddress', () => {
  it.each([
    ['localhost with a port', 'localhost:3000', 'http://localhost:3000'],
    ['a private IPv4 address with a port and a trailing "/"', '192.168.1.10:3000/', 'http://192.168.1.10:3000'],
    ['10.x keeps http', '10.0.0.5:8080', 'http://10.0.0.5:8080'],
    ['172.32.0.1 is just outside 172.16.0.0/12', '172.32.0.1', 'https://172.32.0.1'],
    ['172.31.0.1 is inside it', '172.31.0.1:3000', 'http://172.31.0.1:3000'],
    ['the IPv6 loopback in brackets with a port', '[::1]:3000', 'http://[::1]:3000'],
    ['a public name without a scheme', 'chat.example.com', 'https://chat.example.com'],
    ['surrounding spaces are trimmed', '  chat.example.com/  ', 'https://chat.example.com'],
    ['http:// with a public host becomes https://, the rest unchanged', 'http://chat.example.com:8080/path', 'https://chat.example.com:8080/path'],
    ['http:// with a local host stays', 'http://localhost:3000/', 'http://localhost:3000'],
    ['https:// stays', 'https://chat.example.com/', 'https://chat.example.com'],
    ['an upper-case scheme with a public host', 'HTTP://Example.com:8080/', 'https://Example.com:8080'],
    ['an upper-case scheme with a local host', 'HTTP://localhost:3000', 'http://localhost:3000'],
    ['a mixed-case https scheme', 'HttpS://chat.example.com', 'https://chat.example.com'],
    ['only one trailing "/" goes', 'chat.example.com//', 'https://chat.example.com/'],
  ])('%s', (_, typed, expected) => {
    expect(normalizeServerAddress(typed)).toBe(expected);
  });

  it.each([
    ['a space in the host', 'my server.com'],
    ['a space in the host after a scheme', 'https://my server.com'],
    ['nothing at all', '   '],
  ])('%s does not parse', (_, typed) => {
    expect(normalizeServerAddress(typed)).toBeNull();
  });
});
