// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { memberOf } from '../testing/composerTestKit';
import { replyAuthorName, replyPreviewText, type ReplyingTo } from './replyPreview';

const KEY_A = 'a'.repeat(43);
const KEY_B = 'b-_B'.repeat(8);
const UNKNOWN = 'Zx9_-'.repeat(7);
const MEMBERS = [memberOf(KEY_A, 'alice', 'Al'), memberOf(KEY_B, 'bob'), memberOf('K3', '', null)];
const reply = (content: string, type: ReplyingTo['type'] = 'text'): ReplyingTo => ({ id: 1, senderId: KEY_A, content, type });

describe('replyAuthorName', () => {
  it.each([
    [KEY_A, 'Al'],
    [KEY_B, 'bob'],
    ['K3', 'someone'],
    ['nobody', 'someone'],
  ])('%s is shown as %s', (senderId, name) => {
    expect(replyAuthorName(senderId, MEMBERS)).toBe(name);
  });
});

describe('replyPreviewText', () => {
  it.each<[string, ReplyingTo, string]>([
    ['a GIF', reply('https://gifs.test/x.gif', 'gif'), '🖼 GIF'],
    ['plain text', reply('see you'), 'see you'],
    ['a member key', reply(`hi @${KEY_A}!`), 'hi @Al!'],
    ['a member without nickname', reply(`@${KEY_B} ok`), '@bob ok'],
    ['an unknown key', reply(`@${UNKNOWN}`), `@${UNKNOWN.slice(0, 8)}`],
    ['a key after a word character', reply(`mail@${KEY_A}`), `mail@${KEY_A}`],
    ['a key of 31 characters', reply(`@${'c'.repeat(31)}`), `@${'c'.repeat(31)}`],
    ['a role', reply('@Mods look'), '@Mods look'],
  ])('%s', (_case, replyingTo, text) => {
    expect(replyPreviewText(replyingTo, MEMBERS)).toBe(text);
  });
});
