import { describe, expect, it } from 'vitest';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { RoleDetails } from './RoleDetails';
import type { EditableRole, RolePowers } from './rolesModel';

const role = (fields: Partial<EditableRole>): EditableRole => ({
  id: 'r',
  name: 'Helpers',
  color: '#112233',
  isBuiltIn: false,
  display: 'none',
  permissions: [],
  ...fields,
});
const ALL: RolePowers = { recolour: true, rename: true, remove: true, drag: true, display: true, permissions: true };
const VIEWER = { role: 'member' as const, highestRolePosition: 1, permissions: new Set(['kick_members']) };

describe('RoleDetails', () => {
  const view = useTestRoot();
  const show = (shown: EditableRole, powers: RolePowers) =>
    view.render(
      <RoleDetails role={shown} powers={powers} viewer={VIEWER} permissionIds={['kick_members', 'ban_members']} onDisplay={() => {}} onCosmetic={() => {}} onPermission={() => {}} />,
    );
  const text = () => view.container.textContent ?? '';

  it.each<[string, EditableRole, RolePowers, string | null]>([
    ['Owner', role({ name: 'Owner', isBuiltIn: true }), { ...ALL, permissions: false }, '(all permissions, cannot be changed)'],
    ['Member', role({ name: 'Member', isBuiltIn: true }), { ...ALL, permissions: false }, '(no permissions — the default status for a plain member)'],
    ['a role above the viewer', role({}), { ...ALL, permissions: false, display: false }, "(you don't outrank this role)"],
    ['a cosmetic role, whose permissions cannot be changed either', role({ display: 'cosmetic' }), { ...ALL, permissions: false }, "(you don't outrank this role)"],
    ['a role the viewer may edit', role({}), ALL, null],
  ])('the note beside %s', (_case, shown, powers, note) => {
    show(shown, powers);
    const notes = ["(you don't outrank this role)", '(all permissions, cannot be changed)', '(no permissions — the default status for a plain member)'];
    expect(notes.filter((candidate) => text().includes(candidate))).toEqual(note === null ? [] : [note]);
  });

  it('the texts with an apostrophe write it plainly', () => {
    show(role({ name: 'Guide', isBuiltIn: true }), ALL);
    expect(text()).toContain(
      "Built-in roles can't be shown separately in the member list. If you want a section like this for Guide, create a custom Cosmetic role and position it where you'd like it to appear.",
    );
    expect(view.container.querySelector<HTMLElement>('[data-permission="ban_members"]')!.closest('label')!.title).toBe(
      "You can't grant a permission you don't hold yourself",
    );
  });
});
