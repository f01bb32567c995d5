// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { Role } from '../../foundation/model';
import { member } from '../testing/conversationsTestKit';
import { groupMembers, memberGrouper, memberPaneRows } from './memberGroups';

const role = (id: string, display: Role['display'], isBuiltIn = false): Role => ({ id, name: id.toUpperCase(), color: `#${id}`, isBuiltIn, display });
const holds = (...ids: string[]) => ids.map((id) => ({ id, name: id.toUpperCase(), color: `#${id}` }));

// Server role order: mods before vips; "fans" only colours names; "owner" is built in.
const ROLES = [role('owner', 'hoist', true), role('mods', 'hoist'), role('fans', 'none'), role('vips', 'cosmetic')];

const ann = member('K-ann', 'ann', { customRoles: holds('vips', 'mods') });
const bob = member('K-bob', 'bob', { customRoles: holds('vips') });
const cy = member('K-cy', 'cy', { customRoles: holds('fans') });
const dee = member('K-dee', 'dee', { customRoles: holds('owner') });
const eve = member('K-eve', 'eve', { customRoles: holds('mods') });
const Zed = member('K-zed', 'zed', { nickname: 'Aaron' });

/** Groups as "key: names". */
function grouped(members: ReturnType<typeof member>[], presences: Record<string, string>, roles = ROLES): string[] {
  return groupMembers(members, presences, roles).map(
    (group) => `${group.key}${group.dimmed ? ' (dimmed)' : ''}: ${group.members.map((m) => m.nickname || m.username).join(', ')}`,
  );
}

interface Case {
  name: string;
  members: ReturnType<typeof member>[];
  presences: Record<string, string>;
  expected: string[];
}

describe('member groups', () => {
  it.each<Case>([
    {
      name: 'an online member with two shown-apart roles is listed once, under the first in role order',
      members: [ann],
      presences: { 'K-ann': 'online' },
      expected: ['mods: ann'],
    },
    {
      name: 'an offline member with a shown-apart role is listed under "Offline"',
      members: [eve, bob],
      presences: { 'K-bob': 'away' },
      expected: ['vips: bob', '__offline (dimmed): eve'],
    },
    {
      name: 'an invisible member, and one without presence, count as offline',
      members: [ann, bob],
      presences: { 'K-ann': 'invisible' },
      expected: ['__offline (dimmed): ann, bob'],
    },
    {
      name: 'roles with display "none" and built-in roles form no group',
      members: [cy, dee],
      presences: { 'K-cy': 'do_not_disturb', 'K-dee': 'online' },
      expected: ['__online: cy, dee'],
    },
    {
      name: 'groups come role by role, then online, then offline, each sorted by display name',
      members: [bob, Zed, eve, cy, ann, dee],
      presences: { 'K-bob': 'online', 'K-zed': 'online', 'K-eve': 'online', 'K-cy': 'online', 'K-ann': 'online' },
      expected: ['mods: ann, eve', 'vips: bob', '__online: Aaron, cy', '__offline (dimmed): dee'],
    },
    {
      name: 'with nobody online only "Offline" is shown',
      members: [ann, bob],
      presences: {},
      expected: ['__offline (dimmed): ann, bob'],
    },
    { name: 'no members: no groups', members: [], presences: {}, expected: [] },
    {
      name: 'a held role the server no longer lists does not count',
      members: [member('K-gus', 'gus', { customRoles: holds('gone') })],
      presences: { 'K-gus': 'online' },
      expected: ['__online: gus'],
    },
  ])('$name', ({ members, presences, expected }) => {
    expect(grouped(members, presences)).toEqual(expected);
  });

  it('makes header rows with label, count and colour, then the member rows', () => {
    const rows = memberPaneRows(groupMembers([ann, bob], { 'K-ann': 'online' }, ROLES));
    expect(rows.map((row) => (row.kind === 'header' ? [row.key, row.label, row.count, row.color] : [row.key, row.dimmed]))).toEqual([
      ['header-mods', 'MODS', 1, '#mods'],
      ['K-ann', false],
      ['header-__offline', 'Offline', 1, undefined],
      ['K-bob', true],
    ]);
  });

  it('sorts by display name with the locale comparison, members of equal names in list order', () => {
    const names = ['bob', 'Zed', 'alice', 'Émile', 'eve'];
    const twins = [member('K-b2', 'bob'), member('K-b1', 'bob')];
    const members = [...names.map((name) => member(`K-${name}`, name)), ...twins];
    const [offline] = groupMembers(members, {}, ROLES);
    expect(offline!.members.map((m) => m.publicKey)).toEqual(['K-alice', 'K-bob', 'K-b2', 'K-b1', 'K-Émile', 'K-eve', 'K-Zed']);
  });
});

describe('member grouper', () => {
  const members = [ann, bob, cy, dee, eve, Zed];
  const online = { 'K-ann': 'online', 'K-bob': 'away', 'K-cy': 'online' };

  it('gives the same groups as a fresh grouping, and keeps them while nobody changes group', () => {
    const group = memberGrouper();
    const first = group(members, online, ROLES);
    expect(first).toEqual(groupMembers(members, online, ROLES));
    // A new map with other online kinds and unknown keys moves nobody.
    expect(group(members, { ...online, 'K-bob': 'do_not_disturb', 'K-nobody': 'online' }, ROLES)).toBe(first);
  });

  it.each([
    ['a member goes online', { ...online, 'K-eve': 'online' }, ROLES, members],
    ['a member goes invisible', { ...online, 'K-ann': 'invisible' }, ROLES, members],
    ['the roles change', online, ROLES.filter((role) => role.id !== 'mods'), members],
    ['the member list changes', online, ROLES, [...members, member('K-fay', 'fay')]],
  ])('groups anew when %s', (_, presences, roles, list) => {
    const group = memberGrouper();
    const first = group(members, online, ROLES);
    const next = group(list, presences, roles);
    expect(next).not.toBe(first);
    expect(next).toEqual(groupMembers(list, presences, roles));
  });
});
