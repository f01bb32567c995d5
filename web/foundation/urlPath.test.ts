import { describe, expect, it } from 'vitest';
import { path, query } from './urlPath';

describe('path', () => {
  it.each([
    ['plain key', 'AbC-_9', '/users/AbC-_9/profile'],
    ['slash cannot add a segment', '../admin', '/users/..%2Fadmin/profile'],
    ['query and fragment stay inside', 'k?x=1#f', '/users/k%3Fx%3D1%23f/profile'],
    ['unicode', 'é ✓', '/users/%C3%A9%20%E2%9C%93/profile'],
  ])('%s', (_name, key, expected) => {
    expect(path`/users/${key}/profile`).toBe(expected);
  });

  it('keeps numbers and the literal parts', () => {
    expect(path`/channels/${'a/b'}/messages/${42}`).toBe('/channels/a%2Fb/messages/42');
  });
});

describe('query', () => {
  it.each([
    [{}, ''],
    [{ token: 'a+b/c=' }, '?token=a%2Bb%2Fc%3D'],
    [{ since: 5, before: undefined, mine: true, none: null }, '?since=5&mine=true'],
    [{ 'a&b': 'c&d=e' }, '?a%26b=c%26d%3De'],
  ])('%j -> %s', (params, expected) => {
    expect(query(params)).toBe(expected);
  });
});
