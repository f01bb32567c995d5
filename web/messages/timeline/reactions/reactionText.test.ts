import { describe, expect, it } from 'vitest';
import type { ServerMember } from '../../../foundation/model';
import { testMember } from '../../../foundation/testing/testMember';
import { customEmojiOf, reactionTipText } from './reactionText';

const member = (publicKey: string, username: string, nickname: string | null): ServerMember =>
  testMember(publicKey, username, { nickname });

const MEMBERS = [member('KEY-ANN-0001', 'ann', 'Annie'), member('KEY-BO-00002', 'bo', null)];

describe('reactionTipText', () => {
  it.each([
    ['a nickname', ['KEY-ANN-0001'], '👍', 'Annie reacted with 👍'],
    ['a user name without nickname', ['KEY-BO-00002'], '🔥', 'bo reacted with 🔥'],
    ['a former member', ['ABCDEFGHIJKLMN'], '👍', 'ABCDEFGH… reacted with 👍'],
    ['several, in their order', ['KEY-BO-00002', 'KEY-ANN-0001', 'XYZ'], ':party:', 'bo, Annie, XYZ… reacted with :party:'],
    ['ten, all named', Array.from({ length: 10 }, (_, i) => `K${i}`), '👍', 'K0…, K1…, K2…, K3…, K4…, K5…, K6…, K7…, K8…, K9… reacted with 👍'],
    ['eleven: the last one counted', Array.from({ length: 11 }, (_, i) => `K${i}`), '👍', 'K0…, K1…, K2…, K3…, K4…, K5…, K6…, K7…, K8…, K9… and 1 other reacted with 👍'],
    ['ten thousand', Array.from({ length: 10_000 }, (_, i) => `K${i}`), '👍', 'K0…, K1…, K2…, K3…, K4…, K5…, K6…, K7…, K8…, K9… and 9,990 others reacted with 👍'],
  ])('%s', (_case, users, emoji, expected) => {
    expect(reactionTipText({ emoji, count: users.length, users }, MEMBERS)).toBe(expected);
  });

  it('names users by key when the member list is not loaded', () => {
    expect(reactionTipText({ emoji: '👍', count: 1, users: ['KEY-ANN-0001'] }, undefined)).toBe('KEY-ANN-… reacted with 👍');
  });
});

describe('customEmojiOf', () => {
  const emojis = [{ name: 'party_1', url: '/emojis/party.png' }];
  it.each([
    ['a known shortcode', ':party_1:', 'party_1'],
    ['an unknown shortcode', ':other:', undefined],
    ['upper-case letters', ':PARTY_1:', undefined],
    ['a Unicode emoji', '👍', undefined],
    ['a name of 33 characters', `:${'a'.repeat(33)}:`, undefined],
    ['no closing colon', ':party_1', undefined],
  ])('%s', (_case, emoji, expected) => {
    expect(customEmojiOf(emoji, emojis)?.name).toBe(expected);
  });
});
