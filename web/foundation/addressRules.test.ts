import { describe, expect, it } from 'vitest';

import { isLocalOrPrivateHost, isSecureOrLocalUrl, upgradeToHttps } from './addressRules';

describe('isLocalOrPrivateHost', () => {
  it.each([
    ['localhost', true],
    ['LocalHost', true],
    ['dev.localhost', true],
    ['localhost.example.org', false],
    ['::1', true],
    ['[::1]', true],
    ['127.0.0.1', true],
    ['127.255.255.254', true],
    ['10.0.0.1', true],
    ['172.15.0.1', false],
    ['172.16.0.1', true],
    ['172.31.255.255', true],
    ['172.32.0.1', false],
    ['192.168.0.1', true],
    ['192.169.0.1', false],
    ['8.8.8.8', false],
    ['256.1.1.1', false],
    ['10.0.0', false],
    ['10.0.0.1.5', false],
    ['10.01.0.1', true],
    ['10.0.0.1000', false],
    ['10.0.0.-1', false],
    ['example.org', false],
    ['', false],
  ])('%s -> %s', (host, expected) => {
    expect(isLocalOrPrivateHost(host)).toBe(expected);
  });
});

describe('isSecureOrLocalUrl', () => {
  it.each([
    ['https://chat.example.org', true],
    ['wss://chat.example.org/ws', true],
    ['https://', false],
    ['http://192.168.1.5:8080', true],
    ['ws://localhost:3000', true],
    ['http://[::1]:3000/x', true],
    ['http://chat.example.org', false],
    ['ws://chat.example.org', false],
    ['HTTPS://chat.example.org', false],
    ['ftp://localhost', false],
    ['not a url', false],
  ])('%s -> %s', (url, expected) => {
    expect(isSecureOrLocalUrl(url)).toBe(expected);
  });
});

describe('upgradeToHttps', () => {
  it.each([
    ['http://chat.example.org:8443/path?q=1', 'https://chat.example.org:8443/path?q=1'],
    ['http://127.0.0.1:3000', 'http://127.0.0.1:3000'],
    ['http://[::1]:3000', 'http://[::1]:3000'],
    ['http://dev.localhost', 'http://dev.localhost'],
    ['https://chat.example.org', 'https://chat.example.org'],
    ['ws://chat.example.org', 'ws://chat.example.org'],
    ['HTTP://chat.example.org', 'HTTP://chat.example.org'],
    ['http://', 'http://'],
  ])('%s -> %s', (url, expected) => {
    expect(upgradeToHttps(url)).toBe(expected);
  });
});
