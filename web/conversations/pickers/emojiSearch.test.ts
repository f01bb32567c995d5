import { describe, expect, it } from 'vitest';
import { searchStandardEmojis } from './emojiSearch';

describe('searchStandardEmojis', () => {
  it.each([
    ['a blank search shows the categories', '  ', null],
    ['an empty search shows the categories', '', null],
    ['a name finds nothing', 'cat', []],
    ['a pasted emoji finds itself', '🐱', ['🐱']],
    ['a pasted emoji with a blank is matched as typed', '🐱 ', []],
    ['a base character finds its variants', '❤', ['❤️']],
  ])('%s', (_case, search, expected) => {
    expect(searchStandardEmojis(search)).toEqual(expected);
  });
});
