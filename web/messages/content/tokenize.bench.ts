// @vitest-environment node
// Timing of the tokeniser: a timeline's worth of ordinary messages, and adversarial texts at
// 1x, 2x and 4x length, whose times should grow in proportion. Prints figures, asserts nothing.
// Run from web/: npx vitest bench --run messages/content/tokenize.bench.ts

import { bench, describe } from 'vitest';
import { mulberry32 } from '../../foundation/testing/seededRandom';
import { tokenizeMessageContent } from './messageTokens';

const KEY = 'AbCdEfGhIjKlMnOpQrStUvWxYz0123456789_-AbCdE';
const WORDS = [
  'the', 'game', 'tonight', 'anyone', 'up', 'for', 'a', 'round', 'later', 'sounds', 'good',
  'I', 'think', 'we', 'should', 'try', 'again', 'lol', 'nice', 'one', 'see', 'you', 'there',
  'ok', 'brb', 'thanks', 'maybe', 'tomorrow', ':smile:', 'well,', 'played!', '👍',
];
const EXTRAS = [
  'https://example.com/some/page?id=42',
  'https://cdn.example.org/pics/cat.png',
  'https://youtu.be/dQw4w9WgXcQ?t=42',
  'https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC',
  `@${KEY}`,
  '@everyone',
  '@Moderators',
  '@game master',
];
const ROLES_20 = [
  'Moderators', 'Admins', 'Game Master', 'Game', 'Raid Lead', 'Healers', 'Tanks', 'DPS',
  'Streamers', 'Artists', 'Musicians', 'Builders', 'Newcomers', 'Veterans', 'VIP', 'Bots',
  'Event Team', 'Support', 'Editors', 'Night Owls',
];

function ordinaryMessages(count: number): string[] {
  const random = mulberry32(20240601);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)] as T;
  const messages: string[] = [];
  for (let i = 0; i < count; i++) {
    const words: string[] = [];
    let length = 0;
    const withExtra = i % 10 === 0;
    const extraAt = Math.floor(random() * 8);
    while (length < 80) {
      const word = withExtra && words.length === extraAt ? pick(EXTRAS) : pick(WORDS);
      words.push(word);
      length += word.length + 1;
    }
    if (random() < 0.05) words.splice(words.length >> 1, 0, '\n');
    messages.push(words.join(' '));
  }
  return messages;
}

const ROLES_200 = Array.from({ length: 200 }, (_, i) => `Role ${String(i).padStart(3, '0')}`);

/** Repeats the unit to the given length. */
function fill(unit: string, length: number): string {
  return unit.repeat(Math.ceil(length / unit.length)).slice(0, length);
}

/**
 * 1,024 characters of everything that makes matching work: runs of "@", almost-keys, near-miss
 * role names sharing a long prefix with 200 roles, ":a" chains and URLs.
 */
function adversarialMix(length: number): string {
  const unit =
    '@'.repeat(40) +
    ':a'.repeat(24) +
    ` @${KEY.slice(0, 31)}! @Role 20x @Role 19 ` +
    'http://a.io/@x ' +
    ':a:a:aa' +
    ' https://b.io/x.png.';
  return fill(unit, length);
}

const ADVERSARIAL: [string, (length: number) => string][] = [
  ['mixed', adversarialMix],
  ['"@" only', (n) => fill('@', n)],
  ['":a" only', (n) => fill(':a', n)],
  ['near-miss role names', (n) => fill('@Role 00x', n)],
  ['almost-keys', (n) => fill(`@${KEY.slice(0, 31)} `, n)],
  ['URLs', (n) => fill('http://a.b/c ', n)],
];

describe('tokenizeMessageContent: 10,000 messages of about 80 characters, 20 roles', () => {
  const messages = ordinaryMessages(10_000);
  bench('10,000 messages', () => {
    for (const message of messages) tokenizeMessageContent(message, ROLES_20);
  });
});

for (const [name, make] of ADVERSARIAL) {
  describe(`tokenizeMessageContent: adversarial, ${name}, 200 roles`, () => {
    for (const scale of [1, 2, 4]) {
      const text = make(1024 * scale);
      bench(`${1024 * scale} characters`, () => {
        tokenizeMessageContent(text, ROLES_200);
      });
    }
  });
}
