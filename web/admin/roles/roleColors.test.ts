// @vitest-environment happy-dom
// Every road by which a role colour enters the client keeps only a plain "#rrggbb": the store's
// role lists (answer and socket), members' roles (answer and socket, and the persisted copy), and
// the lists the admin sections read for themselves.
import * as v from 'valibot';
import { describe, expect, it } from 'vitest';
import { roleOf } from '../../foundation/root/liveEvents';
import { customRolesSchema, storedMemberSchema } from '../../foundation/schemas/members';
import { roleListSchema } from '../../foundation/schemas/serverState';
import { readMembers, readRoles } from '../settings/membersRolesModel';
import { readEditableRole } from './rolesModel';

const member = (color: unknown) => ({
  publicKey: 'k'.repeat(43),
  username: 'Ann',
  nickname: null,
  status: 'online',
  role: 'member',
  customRoles: [{ id: 'r', name: 'Mods', color }],
  voiceBanned: false,
  chatBanned: false,
  timedOut: false,
  serverMuted: false,
  serverDeafened: false,
  timeoutUntil: null,
});

const READERS: [string, (color: unknown) => unknown][] = [
  ['GET /roles and ROLES_UPDATED', (color) => v.parse(roleListSchema, [{ id: 'r', name: 'Mods', color }])[0]?.color],
  ['the store form of a role', (color) => roleOf({ id: 'r', name: 'Mods', color }).color],
  ["a member's roles", (color) => v.parse(customRolesSchema, [{ id: 'r', name: 'Mods', color }])[0]?.color],
  [
    'the persisted member list (a member that does not fit is dropped)',
    (color) => {
      const read = v.safeParse(storedMemberSchema, member(color));
      return read.success ? read.output.customRoles[0]?.color : undefined;
    },
  ],
  ['the Roles section', (color) => readEditableRole({ id: 'r', name: 'Mods', color })?.color],
  ["the Members & Roles section's roles", (color) => readRoles([{ id: 'r', name: 'Mods', color }])[0]?.color],
  ["the Members & Roles section's members", (color) => readMembers([member(color)])[0]?.customRoles[0]?.color],
];

describe.each(READERS)('a role colour read from %s', (_road, read) => {
  it('is kept when it is "#rrggbb"', () => {
    expect(read('#12abEF')).toBe('#12abEF');
  });

  it.each(['url(http://127.0.0.2:9/x.png)', '#123456; background: url(http://x/y)', 'red', '#fff', 'var(--x)', 7])(
    'is never %j',
    (color) => {
      const kept = read(color);
      expect(kept === undefined || kept === '' || /^#[0-9a-f]{6}$/i.test(String(kept))).toBe(true);
      expect(kept).not.toBe(color);
    },
  );
});
