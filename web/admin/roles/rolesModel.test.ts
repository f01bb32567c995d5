// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { Role } from '../../foundation/model';
import type { RoleViewer } from './roleOrder';
import {
  classifyStoreRolesChange,
  dropTarget,
  editRoles,
  firstEditableRoleId,
  readRoleList,
  readViewer,
  rolePowers,
  saveBody,
  saveProblem,
  type EditableRole,
} from './rolesModel';

const role = (id: string, name: string, extra: Partial<EditableRole> = {}): EditableRole => ({
  id,
  name,
  color: '#111111',
  isBuiltIn: false,
  display: 'none',
  permissions: [],
  ...extra,
});
const OWNER = role('o', 'Owner', { isBuiltIn: true });
const MEMBER = role('m', 'Member', { isBuiltIn: true });
const LIST = [OWNER, role('a', 'Admins', { isBuiltIn: true }), role('b', 'Mods', { permissions: ['kick_members'] }), role('c', 'Fans', { display: 'cosmetic' }), MEMBER];
const viewer = (r: RoleViewer['role'], position: number | null, permissions: string[] = []): RoleViewer => ({ role: r, highestRolePosition: position, permissions: new Set(permissions) });

describe('reading the loads', () => {
  it('reads roles with defaults, sorts fixed ones to the ends, drops entries without an id', () => {
    const roles = readRoleList([{ id: 'x', name: 'X', display: 'odd' }, { id: 'm', name: 'Member', isBuiltIn: true }, null, { name: 'no id' }, { id: 7, name: 'Owner', isBuiltIn: true, permissions: ['a', 3] }]);
    expect(roles).toEqual([
      { id: '7', name: 'Owner', color: '#5865f2', isBuiltIn: true, display: 'none', permissions: ['a'] },
      { id: 'x', name: 'X', color: '#5865f2', isBuiltIn: false, display: 'none', permissions: [] },
      { id: 'm', name: 'Member', color: '#5865f2', isBuiltIn: true, display: 'none', permissions: [] },
    ]);
    expect(readRoleList({})).toBeNull();
    expect(firstEditableRoleId(roles!)).toBe('x');
    expect(firstEditableRoleId([OWNER, MEMBER])).toBeNull();
  });

  it.each<[unknown, RoleViewer['role'], number | null, string[]]>([
    [{ role: 'admin', highestRolePosition: 1, permissions: ['kick_members', 2] }, 'admin', 1, ['kick_members']],
    [{ role: 'king', highestRolePosition: 1.5 }, 'member', null, []],
    ['nonsense', 'member', null, []],
  ])('viewer of %j', (body, r, position, permissions) => {
    expect(readViewer(body)).toEqual(viewer(r, position, permissions));
  });
});

describe('rolePowers', () => {
  // recolour, rename, remove, drag, display, permissions as y/n for each index of LIST.
  it.each<[string, RoleViewer, string[]]>([
    ['owner', viewer('owner', null), ['ynnnnn', 'ynnyny', 'yyyyyy', 'yyyyyn', 'ynnnnn']],
    ['position 2', viewer('admin', 2), ['nnnnnn', 'nnnnnn', 'nnnnnn', 'yyyyyn', 'ynnnnn']],
    ['no position', viewer('admin', null), ['nnnnnn', 'nnnnnn', 'nnnnnn', 'nnnnnn', 'nnnnnn']],
  ])('%s', (_name, v, expected) => {
    const flags = LIST.map((_r, i) => {
      const p = rolePowers(LIST, i, v);
      return [p.recolour, p.rename, p.remove, p.drag, p.display, p.permissions].map((b) => (b ? 'y' : 'n')).join('');
    });
    expect(flags).toEqual(expected);
  });

  it('a custom role named Owner is an ordinary role', () => {
    const list = [OWNER, role('f', 'Owner'), MEMBER];
    expect(rolePowers(list, 1, viewer('owner', 0))).toEqual({ recolour: true, rename: true, remove: true, drag: true, display: true, permissions: true });
  });
});

describe('editRoles', () => {
  it.each<[string, Parameters<typeof editRoles>[1], string[]]>([
    ['add lands just above Member', { kind: 'add', id: 'n' }, ['o', 'a', 'b', 'c', 'n', 'm']],
    ['remove', { kind: 'remove', id: 'b' }, ['o', 'a', 'c', 'm']],
    ['move down', { kind: 'move', from: 1, to: 3 }, ['o', 'b', 'c', 'a', 'm']],
    ['move up', { kind: 'move', from: 3, to: 1 }, ['o', 'c', 'a', 'b', 'm']],
    ['move to itself', { kind: 'move', from: 2, to: 2 }, ['o', 'a', 'b', 'c', 'm']],
  ])('%s', (_name, edit, ids) => {
    expect(editRoles(LIST, edit).map((r) => r.id)).toEqual(ids);
  });

  it('a new role is "New Role" in the default colour; an empty list gets it at 0', () => {
    expect(editRoles([], { kind: 'add', id: 'n' })).toEqual([role('n', 'New Role', { color: '#5865f2' })]);
  });

  it('cosmetic empties the permissions, hoist keeps them, toggling adds and removes', () => {
    let list = editRoles(LIST, { kind: 'permission', id: 'b', permission: 'ban_members' });
    expect(list[2]!.permissions).toEqual(['kick_members', 'ban_members']);
    list = editRoles(list, { kind: 'permission', id: 'b', permission: 'kick_members' });
    expect(list[2]!.permissions).toEqual(['ban_members']);
    expect(editRoles(list, { kind: 'display', id: 'b', display: 'hoist' })[2]!.permissions).toEqual(['ban_members']);
    expect(editRoles(list, { kind: 'display', id: 'b', display: 'cosmetic' })[2]).toMatchObject({ display: 'cosmetic', permissions: [] });
  });

  it('with position 2 a role may only be dropped on 3 .. length-2', () => {
    const v = viewer('admin', 2);
    expect(LIST.map((_r, i) => dropTarget(LIST, i, v))).toEqual([null, null, null, 3, null]);
    const owner = LIST.map((_r, i) => dropTarget(LIST, i, viewer('owner', 0)));
    expect(owner).toEqual([null, 1, 2, 3, null]);
  });
});

describe('saving', () => {
  it.each<[string, EditableRole[], string | null]>([
    ['fine', LIST, null],
    ['an empty custom name', [OWNER, role('x', ''), MEMBER], 'A role needs a name.'],
    ['a custom "owner"', [OWNER, role('x', ' owner'), MEMBER], '“Owner” is the name of a built-in role. Pick another name.'],
    ['a custom "MEMBER"', [OWNER, role('x', 'MEMBER'), MEMBER], '“Member” is the name of a built-in role. Pick another name.'],
  ])('%s', (_name, list, problem) => {
    expect(saveProblem(list)).toBe(problem);
  });

  it('sends every role in order with trimmed custom names and no permissions on cosmetic roles', () => {
    const list = [OWNER, role('x', ' Crew ', { display: 'cosmetic', permissions: ['kick_members'] }), MEMBER];
    expect(saveBody(list)).toEqual([
      { id: 'o', name: 'Owner', color: '#111111', display: 'none', permissions: [] },
      { id: 'x', name: 'Crew', color: '#111111', display: 'cosmetic', permissions: [] },
      { id: 'm', name: 'Member', color: '#111111', display: 'none', permissions: [] },
    ]);
  });
});

describe('classifyStoreRolesChange', () => {
  const store = (list: EditableRole[]): Role[] => list.map(({ id, name, color, isBuiltIn, display }) => ({ id, name, color, isBuiltIn, display }));
  const known = [OWNER, role('b', 'Mods'), MEMBER];
  const renamed = [OWNER, role('b', 'Moderators'), MEMBER];
  it.each<[string, Role[] | undefined, Role[] | undefined, EditableRole[], boolean, 'same' | 'foreign']>([
    ['first fill with what was loaded', undefined, store(known), known, false, 'same'],
    ['first fill in another order', [], store([MEMBER, OWNER, role('b', 'Mods')]), known, false, 'same'],
    ['first fill with something else', undefined, store(renamed), known, false, 'foreign'],
    ['a rename elsewhere', store(known), store(renamed), known, false, 'foreign'],
    ['a new role elsewhere', store(known), store([OWNER, role('b', 'Mods'), role('z', 'New'), MEMBER]), known, false, 'foreign'],
    ['the same list again (permissions changed elsewhere)', store(known), store(known), known, false, 'foreign'],
    ['the echo of this section’s save', store(known), store(renamed), renamed, true, 'same'],
    ['another change while the echo is due', store(known), store([OWNER, MEMBER]), renamed, true, 'foreign'],
    ['the list emptied', store(known), [], known, false, 'same'],
  ])('%s: %s', (_name, previous, next, k, echoDue, verdict) => {
    expect(classifyStoreRolesChange({ previous, next, known: k, echoDue })).toBe(verdict);
  });
});
