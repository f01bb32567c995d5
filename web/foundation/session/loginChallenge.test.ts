import { describe, expect, it } from 'vitest';
import { looksLikeOtherSignedText } from './loginChallenge';

describe('looksLikeOtherSignedText', () => {
  it.each([
    ['a join-request text', 'join:PUBKEY:2024-05-01T10:20:30.123Z', true],
    ['the bare join prefix', 'join:', true],
    ['a direct-message text', 'dm:FRIENDKEY:2024-05-01T10:20:30.123Z:envelope', true],
    ['the bare direct-message prefix', 'dm:', true],
    ['a channel-message text with milliseconds', 'general:2024-05-01T10:20:30.123Z:hello', true],
    ['a channel-message text without milliseconds', 'c0ffee:2024-05-01T10:20:30Z:hello', true],
    ['a channel-message text with empty content', 'c0ffee:2024-05-01T10:20:30.1Z:', true],
    ['a channel-message text with an empty channel id', ':2024-05-01T10:20:30Z:x', true],
    ['a channel-message text whose content holds colons', 'room:2024-05-01T10:20:30Z:a:b:c', true],
    ['a random nonce', 'f3a9c1d2e4b5a6978877665544332211', false],
    ['an empty challenge', '', false],
    ['an upper-case join prefix, which is not the signed text', 'JOIN:PUBKEY:2024-05-01T10:20:30Z', false],
    ['a join word without its colon', 'joiner-1234', false],
    ['dm inside the text', 'nonce-dm:1234', false],
    ['a timestamp without the trailing colon', 'room:2024-05-01T10:20:30Z', false],
    ['a timestamp with an offset instead of Z', 'room:2024-05-01T10:20:30+02:00:hello', false],
    ['a date without a time', 'room:2024-05-01:hello', false],
  ])('%s -> %s', (_name, challenge, expected) => {
    expect(looksLikeOtherSignedText(challenge)).toBe(expected);
  });
});
