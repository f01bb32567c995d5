import { describe, expect, it } from 'vitest';
import { isEmojiOnlyMessage } from './emojiOnly';
import { tokenizeMessageContent } from './messageTokens';

const CUSTOM = [{ name: 'party_parrot' }, { name: 'blob' }];

describe('isEmojiOnlyMessage', () => {
  it.each([
    ['two thumbs-up with a space', '👍 👍', true],
    ['thumbs-up and a letter', '👍a', false],
    ['keycap digit', '1️⃣', true],
    ['keycap without the selector', '#\u20E3', true],
    ['keycap star', '*️⃣', true],
    ['bare digit', '1', false],
    ['flag of two regional indicators', '🇫🇷', true],
    ['two flags', '🇫🇷🇩🇪', true],
    ['lone regional indicator', '🇫', false],
    ['three regional indicators', '🇫🇷🇩', false],
    ['skin tone', '👍🏽', true],
    ['two skin tones in a row', '👍🏽🏽', false],
    ['heart with its selector', '❤️', true],
    ['ZWJ family', '👨‍👩‍👧‍👦', true],
    ['ZWJ with skin tones', '👩🏽‍💻', true],
    ['rainbow flag', '🏳️‍🌈', true],
    ['dangling ZWJ', '👨\u200D', false],
    ['lines of emojis', '😀\n\n🎉 🎉', true],
    ['white space only', '  \n ', false],
    ['empty', '', false],
    ['known custom emoji', ':party_parrot:', true],
    ['custom emoji and a standard emoji', ':blob: 🔥\n', true],
    ['standard shortcode', ':thumbsup::lol:', true],
    ['unknown shortcode', ':nope:', false],
    ['known shortcode and an unknown one', ':smile: :nope:', false],
    ['custom name is matched exactly', ':party_parro:', false],
    ['emoji and a link', '🔥 https://x.com', false],
    ['emoji and a mention', '🔥 @everyone', false],
    ['copyright sign, a pictograph by Unicode', '©', true],
  ])('%s', (_name, input, expected) => {
    expect(isEmojiOnlyMessage(tokenizeMessageContent(input, []), CUSTOM)).toBe(expected);
  });
});
