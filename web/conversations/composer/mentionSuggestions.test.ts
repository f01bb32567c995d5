// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { memberOf, roleOf } from '../testing/composerTestKit';
import { buildMentionSuggestions, mentionReplacement } from './mentionSuggestions';

const ROLES = [roleOf('r1', 'Mods', '#ff0000'), roleOf('r2', 'Eventers', '#00ff00'), roleOf('r3', 'Raid', '#0000ff')];
const MEMBERS = [
  memberOf('K1', 'alice', 'Al'),
  memberOf('K2', 'steve'),
  memberOf('K3', 'evan', null),
  memberOf('K4', 'bob', 'Every Body'),
];

describe('buildMentionSuggestions', () => {
  it.each([
    ['', ['everyone', 'role:r1', 'role:r2', 'role:r3', 'member:K1', 'member:K2', 'member:K3', 'member:K4']],
    ['ev', ['everyone', 'role:r2', 'member:K2', 'member:K3', 'member:K4']],
    ['EV', ['everyone', 'role:r2', 'member:K2', 'member:K3', 'member:K4']],
    ['everyones', []],
    ['ali', ['member:K1']],
    ['al', ['member:K1']],
    ['mod', ['role:r1']],
    ['zz', []],
  ])('%j lists %j', (query, keys) => {
    expect(buildMentionSuggestions(query, ROLES, MEMBERS).map((row) => row.key)).toEqual(keys);
  });

  it('labels members by nickname, else user name, and carries role colours', () => {
    expect(buildMentionSuggestions('e', ROLES, MEMBERS)).toEqual([
      { kind: 'everyone', key: 'everyone', label: 'everyone' },
      { kind: 'role', key: 'role:r2', label: 'Eventers', color: '#00ff00' },
      { kind: 'member', key: 'member:K1', label: 'Al', publicKey: 'K1', username: 'alice' },
      { kind: 'member', key: 'member:K2', label: 'steve', publicKey: 'K2', username: 'steve' },
      { kind: 'member', key: 'member:K3', label: 'evan', publicKey: 'K3', username: 'evan' },
      { kind: 'member', key: 'member:K4', label: 'Every Body', publicKey: 'K4', username: 'bob' },
    ]);
  });

  it.each([
    ['a member by its key', { kind: 'member', key: 'member:K1', label: 'Al', publicKey: 'K1', username: 'alice' }, 'K1'],
    ['a role by its name', { kind: 'role', key: 'role:r1', label: 'Mods', color: '#f00' }, 'Mods'],
    ['everyone by itself', { kind: 'everyone', key: 'everyone', label: 'everyone' }, 'everyone'],
  ] as const)('a pick stands for %s', (_case, row, replacement) => {
    expect(mentionReplacement(row)).toBe(replacement);
  });
});
