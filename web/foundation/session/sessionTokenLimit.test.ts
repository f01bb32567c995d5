import { describe, expect, it } from 'vitest';
import { isStorableSessionToken, MAX_SESSION_TOKEN_BYTES, storableSessionTokens } from './sessionTokenLimit';

describe('isStorableSessionToken', () => {
  it.each([
    ['an ordinary token', 'abc.def-123', true],
    ['exactly the bound in ASCII', 'a'.repeat(MAX_SESSION_TOKEN_BYTES), true],
    ['one byte over in ASCII', 'a'.repeat(MAX_SESSION_TOKEN_BYTES + 1), false],
    // Bytes count, not characters: 1,366 three-byte characters are 4,098 bytes.
    ['multi-byte text over the bound', '\u20ac'.repeat(1366), false],
    ['multi-byte text at the bound', '\u20ac'.repeat(1365) + 'a', true],
    ['the empty text', '', false],
    ['a number', 42, false],
  ])('%s', (_what, token, storable) => {
    expect(isStorableSessionToken(token)).toBe(storable);
  });
});

it('storableSessionTokens keeps every server but the one with an unstorable token', () => {
  const tokens: Record<string, unknown> = { 'https://a': 'ta', 'https://b': 'x'.repeat(5000), 'https://c': 'tc', 'https://d': '' };
  expect(storableSessionTokens(tokens)).toEqual({ 'https://a': 'ta', 'https://c': 'tc' });
  expect(storableSessionTokens(undefined)).toEqual({});
});
