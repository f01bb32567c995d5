// The member and role lists of the "Members & Roles" section and the changes an assignment makes.

import { DEFAULT_ROLE_COLOR } from '../../foundation/model';
import { roleColorOr } from '../../foundation/schemas/roleColor';

export interface RoleRef {
  id: string;
  name: string;
  color: string;
}

export interface ListedRole extends RoleRef {
  isBuiltIn: boolean;
}

export interface ListedMember {
  publicKey: string;
  username: string;
  nickname: string | null;
  pfp: string | null;
  role: string;
  customRoles: RoleRef[];
}

function records(list: readonly unknown[]): Record<string, unknown>[] {
  return list.filter((v): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v));
}

function readRoleRef(r: Record<string, unknown>): RoleRef | null {
  if (typeof r.id !== 'string') return null;
  return { id: r.id, name: typeof r.name === 'string' ? r.name : r.id, color: roleColorOr(r.color, DEFAULT_ROLE_COLOR) };
}

export function readRoles(list: readonly unknown[]): ListedRole[] {
  return records(list).flatMap((r) => {
    const ref = readRoleRef(r);
    return ref ? [{ ...ref, isBuiltIn: r.isBuiltIn === true }] : [];
  });
}

export function readMembers(list: readonly unknown[]): ListedMember[] {
  return records(list)
    .filter((r) => typeof r.publicKey === 'string' && r.publicKey !== '')
    .map((r) => ({
      publicKey: r.publicKey as string,
      username: typeof r.username === 'string' ? r.username : '',
      nickname: typeof r.nickname === 'string' && r.nickname !== '' ? r.nickname : null,
      pfp: typeof r.pfp === 'string' && r.pfp !== '' ? r.pfp : null,
      role: typeof r.role === 'string' ? r.role : 'member',
      customRoles: Array.isArray(r.customRoles) ? records(r.customRoles).flatMap((c) => readRoleRef(c) ?? []) : [],
    }));
}

/** The members after `role` was given to `publicKey`: no change when the role is unknown or held. */
export function withRoleAssigned(members: readonly ListedMember[], publicKey: string, roleId: string, roles: readonly ListedRole[]): ListedMember[] {
  const role = roles.find((r) => r.id === roleId);
  if (!role) return [...members];
  return members.map((m) =>
    m.publicKey !== publicKey || m.customRoles.some((c) => c.id === roleId)
      ? m
      : { ...m, customRoles: [...m.customRoles, { id: role.id, name: role.name, color: role.color }] },
  );
}

export function withRoleRemoved(members: readonly ListedMember[], publicKey: string, roleId: string): ListedMember[] {
  return members.map((m) => (m.publicKey === publicKey ? { ...m, customRoles: m.customRoles.filter((c) => c.id !== roleId) } : m));
}

/** "<n> member" or "<n> members". */
export function memberCountText(count: number): string {
  return `${count} member${count === 1 ? '' : 's'}`;
}

/** The base role's chip: none for admins; red for the owner, green otherwise. */
export function baseRoleChip(role: string): { label: string; color: string } | null {
  if (role === 'admin') return null;
  return { label: role, color: role === 'owner' ? '#e53e3e' : '#68d391' };
}
