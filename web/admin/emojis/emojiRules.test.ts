import { describe, expect, it } from 'vitest';
import { EMOJI_NAME_MAX_LENGTH, sanitizeEmojiName } from './emojiRules';

describe('sanitizeEmojiName', () => {
  it.each([
    ['PogChamp', 'pogchamp'],
    ['party parrot!', 'partyparrot'],
    ['  a-b.c_d 9 ', 'abc_d9'],
    ['Ünïcödé', 'ncd'],
    ['::smile::', 'smile'],
    ['x'.repeat(40), 'x'.repeat(EMOJI_NAME_MAX_LENGTH)],
    ['😀', ''],
    ['', ''],
  ])('%j becomes %j', (typed, kept) => {
    expect(sanitizeEmojiName(typed)).toBe(kept);
  });
});
