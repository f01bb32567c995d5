import { expect, it } from 'vitest';
import { roleMentionColor, safeRoleColor } from './roleColor';

it.each([
  ['#5865f2', '#5865f2'],
  ['#ABCDEF', '#ABCDEF'],
  ['#abc', null],
  ['#5865f2ff', null],
  ['red', null],
  ['#5865f2; background:url(https://evil.test/x)', null],
  ['#5865f2)', null],
  ['var(--x)', null],
  ['', null],
  [null, null],
  [42, null],
])('safeRoleColor(%j) = %j', (color, expected) => {
  expect(safeRoleColor(color)).toBe(expected);
});

it('finds the role by name ignoring letter case, and drops unsafe colours', () => {
  const roles = [
    { name: 'Mod', color: '#00ff00' },
    { name: 'Game Master', color: 'url(javascript:alert(1))' },
  ];
  expect(roleMentionColor(roles, 'mod')).toBe('#00ff00');
  expect(roleMentionColor(roles, 'GAME MASTER')).toBeNull();
  expect(roleMentionColor(roles, 'nobody')).toBeNull();
});
