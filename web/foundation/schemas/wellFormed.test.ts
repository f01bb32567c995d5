import { describe, expect, it } from 'vitest';
import { isWellFormedText } from './wellFormed';

describe('isWellFormedText', () => {
  it.each([
    ['', true],
    ['general', true],
    ['emoji 😀 pair', true],
    ['\uD83D\uDE00', true],
    ['\uD800', false],
    ['a\uD800b', false],
    ['\uDC00', false],
    ['x\uDFFF', false],
    ['\uDE00\uD83D', false],
    ['\uD83D\uD83D\uDE00', false],
  ])('%j -> %s', (text, expected) => {
    expect(isWellFormedText(text)).toBe(expected);
    // The same answer as the encoder that would otherwise throw.
    let encodes = true;
    try {
      encodeURIComponent(text);
    } catch {
      encodes = false;
    }
    expect(encodes).toBe(expected);
  });
});
