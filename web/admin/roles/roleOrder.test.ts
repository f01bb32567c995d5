import { describe, expect, it } from 'vitest';
import { builtInRoleOrder, fixedRoleName, outranks, ROLE_NAME_TEXTS, roleNameProblem, type RoleViewer } from './roleOrder';

const r = (name: string, isBuiltIn = false) => ({ name, isBuiltIn });

describe('builtInRoleOrder', () => {
  it.each<[string, ReturnType<typeof r>[], string[]]>([
    ['fixed roles moved to the ends, the rest stable', [r('A'), r('Member', true), r('B'), r('Owner', true), r('C')], ['Owner', 'A', 'B', 'C', 'Member']],
    ['custom roles named Owner/Member stay where the server put them', [r('Member'), r('Owner', true), r('Owner'), r('Member', true)], ['Owner', 'Member', 'Owner', 'Member']],
    ['other built-in roles keep their place', [r('Mods', true), r('Owner', true), r('Fans')], ['Owner', 'Mods', 'Fans']],
    ['an empty list', [], []],
  ])('%s', (_name, roles, names) => {
    const sorted = builtInRoleOrder(roles);
    expect(sorted.map((x) => x.name)).toEqual(names);
  });

  it.each<[ReturnType<typeof r>, string | null]>([
    [r('Owner', true), 'Owner'],
    [r('Member', true), 'Member'],
    [r('Owner'), null],
    [r('owner', true), null],
    [r('Mods', true), null],
  ])('fixedRoleName(%j) = %s', (role, fixed) => {
    expect(fixedRoleName(role)).toBe(fixed);
  });
});

describe('outranks', () => {
  const viewer = (role: RoleViewer['role'], highestRolePosition: number | null): RoleViewer => ({ role, highestRolePosition, permissions: new Set() });
  it.each<[RoleViewer, number, boolean]>([
    [viewer('owner', null), 0, true],
    [viewer('owner', 5), 1, true],
    [viewer('admin', 2), 2, false],
    [viewer('admin', 2), 3, true],
    [viewer('admin', null), 9, false],
    [viewer('member', 0), 1, true],
  ])('%j at %i: %s', (v, p, expected) => {
    expect(outranks(v, p)).toBe(expected);
  });
});

describe('roleNameProblem', () => {
  it.each<[string, boolean, string | null]>([
    ['Mods', false, null],
    ['', false, ROLE_NAME_TEXTS.empty],
    ['   ', false, ROLE_NAME_TEXTS.empty],
    ['Owner', false, ROLE_NAME_TEXTS.reserved('Owner')],
    [' member ', false, ROLE_NAME_TEXTS.reserved('Member')],
    ['OWNER', false, ROLE_NAME_TEXTS.reserved('Owner')],
    ['Owners', false, null],
    ['Owner', true, null],
    ['Member', true, null],
  ])('%j (built in: %s)', (name, builtIn, problem) => {
    expect(roleNameProblem(r(name, builtIn))).toBe(problem);
  });
});
