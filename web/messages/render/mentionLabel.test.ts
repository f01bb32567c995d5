import { expect, it } from 'vitest';
import { mentionName } from './mentionLabel';

const KEY = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ';
const me = { publicKey: KEY, username: 'Robin' };
const other = { publicKey: 'Z'.repeat(43), username: 'Other' };

it.each([
  ['a nickname wins', { nickname: 'Rob', username: 'robin' }, other, 'Rob'],
  ['then the user name', { nickname: null, username: 'robin' }, other, 'robin'],
  ['an empty nickname does not count', { nickname: '', username: 'robin' }, other, 'robin'],
  ['without a member, the key prefix', undefined, other, 'abcdefgh'],
  ['the viewer without a member entry: the identity name', undefined, me, 'Robin'],
  ['the viewer with a nickname on the server', { nickname: 'R.', username: 'Robin' }, me, 'R.'],
  ['no identity at all', undefined, null, 'abcdefgh'],
] as const)('%s', (_name, member, identity, expected) => {
  expect(mentionName(KEY, member, identity)).toBe(expected);
});
