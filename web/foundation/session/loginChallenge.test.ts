import { describe, expect, it } from 'vitest';
import { mulberry32Words } from '../testing/seededRandom';
import { holdsDateTime, looksLikeOtherSignedText } from './loginChallenge';

describe('looksLikeOtherSignedText', () => {
  it.each([
    // The signed texts as this client writes them.
    ['a join-request text', 'join:PUBKEY:2024-05-01T10:20:30.123Z'],
    ['the bare join prefix', 'join:'],
    ['a direct-message text', 'dm:FRIENDKEY:2024-05-01T10:20:30.123Z:envelope'],
    ['the bare direct-message prefix', 'dm:'],
    ['a channel-message text with milliseconds', 'general:2024-05-01T10:20:30.123Z:hello'],
    ['a channel-message text without milliseconds', 'c0ffee:2024-05-01T10:20:30Z:hello'],
    ['a channel-message text with empty content', 'c0ffee:2024-05-01T10:20:30.1Z:'],
    ['a channel-message text with an empty channel id', ':2024-05-01T10:20:30Z:x'],
    ['a channel-message text whose content holds colons', 'room:2024-05-01T10:20:30Z:a:b:c'],
    // What a server with a lenient time parser would also take for a posted message.
    ['a channel id holding a colon', 'room:7:2026-12-17T10:49:01.000Z:hello'],
    ['an offset of +00:00 instead of Z', 'general:2026-12-17T10:49:01.000+00:00:hello'],
    ['a lower-case z', 'general:2026-12-17T10:49:01.000z:hello'],
    ['a lower-case t', 'general:2026-12-17t10:49:01Z:hello'],
    ['a blank between date and time', 'general:2026-12-17 10:49:01Z:hello'],
    ['a negative offset with minutes', 'general:2026-12-17T05:19:01-05:30:hello'],
    ['an offset without a colon', 'general:2026-12-17T10:49:01+0530:hello'],
    ['an hours-only offset', 'general:2026-12-17T10:49:01+05:hello'],
    ['no zone at all', 'general:2026-12-17T10:49:01:hello'],
    ['minutes without seconds', 'general:2026-12-17T10:49Z:hello'],
    ['a comma before the fraction', 'general:2026-12-17T10:49:01,5Z:hello'],
    ['nanoseconds', 'general:2026-12-17T10:49:01.123456789Z:hello'],
    ['an extended year', 'general:+02026-12-17T10:49:01.000Z:hello'],
    ['a negative extended year', 'general:-002026-12-17T10:49:01Z:hello'],
    ['a bare date', 'room:2026-12-17:hello'],
    ['single-digit month and day', 'room:2026-1-7 10:49:hello'],
    ['slashes between the date parts', 'room:2026/12/17 10:49:01:hello'],
    ['the basic form', 'room:20261217T104901Z:hello'],
    ['the basic form with a lower-case t and an offset', 'room:20261217t104901.5+0100:hello'],
    ['the basic form without seconds', 'room:20261217T1049:hello'],
    ['the basic form with a blank', 'room:20261217 104901:hello'],
    ['an ordinal date', 'room:2026-351T10:49:01Z:hello'],
    ['a basic ordinal date', 'room:2026351T104901Z:hello'],
    ['a week date', 'room:2026-W51-4T10:49:01Z:hello'],
    ['a basic week date', 'room:2026W514T104901Z:hello'],
    ['a two-digit year', 'room:26-12-17T10:49:hello'],
    ['digits of another script', 'room:\u0662\u0660\u0662\u0666-\u0661\u0662-\u0661\u0667T10:49Z:hi'],
    ['fullwidth digits', 'room:\uff12\uff10\uff12\uff16-\uff11\uff12-\uff11\uff17T10:49Z:hi'],
    ['a date at the very start', '2026-12-17T10:49:01Z'],
    ['a date at the very end, without a colon after it', 'nonce-2026-12-17T10:49:01Z'],
    ['a date in the middle of a nonce', 'a1b2c3:2026-12-17T10:49:01Z'],
  ])('refuses %s', (_name, challenge) => {
    expect(looksLikeOtherSignedText(challenge)).toBe(true);
  });

  it.each([
    ['a random hex nonce', 'f3a9c1d2e4b5a6978877665544332211'],
    ['an empty challenge', ''],
    ['an upper-case join prefix without a date', 'JOIN:PUBKEY'],
    ['a join word without its colon', 'joiner-1234'],
    ['dm inside the text', 'nonce-dm:1234'],
    ['a long digit run', '20261217104901123456'],
    ['a UUID', '550e8400-e29b-41d4-a716-446655440000'],
    ['a UUID of digits', '12345678-1234-1234-1234-123456789012'],
    ['a clock time without a date', 'nonce:10:49:01Z'],
    ['a year and month only', 'release-2026-12'],
  ])('signs %s', (_name, challenge) => {
    expect(looksLikeOtherSignedText(challenge)).toBe(false);
  });
});

describe('random challenges', () => {
  const HEX = '0123456789abcdef';
  const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  const BASE64URL = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';

  function randomText(next: () => number, alphabet: string, length: number): string {
    let text = '';
    for (let i = 0; i < length; i += 1) text += alphabet[next() % alphabet.length];
    return text;
  }

  it.each([
    ['hex', HEX, ''],
    ['Base64', BASE64, '='],
    ['URL-safe Base64', BASE64URL, ''],
  ])('never refuses a random %s challenge', (_name, alphabet, padding) => {
    const next = mulberry32Words(0x5eed1217);
    const refused: string[] = [];
    for (let run = 0; run < 20_000; run += 1) {
      const length = 16 + (next() % 113);
      const challenge = randomText(next, alphabet, length) + (run % 3 === 0 ? padding : '');
      if (looksLikeOtherSignedText(challenge)) refused.push(challenge);
    }
    expect(refused).toEqual([]);
  });

  it('reads the time this client writes into every signed text as a date', () => {
    const next = mulberry32Words(20261217);
    for (let run = 0; run < 1_000; run += 1) {
      const time = new Date(Date.UTC(1970, 0, 1) + (next() % 4_000_000) * 1_000_000).toISOString();
      expect(holdsDateTime(time)).toBe(true);
    }
  });
});
