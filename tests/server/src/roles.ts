// The server's roles as the client reads them (GET /roles, in role order), the permission
// identifiers (GET /permissions), the assignment of custom roles to members (POST
// /roles/<id>/assign and /unassign with {publicKey}, needing `manage_roles`) and the save of the
// whole ordered role list (PUT /roles). An assignment tells every member with
// MEMBER_ROLES_UPDATED {publicKey, customRoles}; a save with ROLES_UPDATED {roles}.

import { recordAudit } from './administration.ts';
import { HttpError, isObject, objectBody, ok, type JsonObject, type RequestContext, type Router } from './router.ts';
import { ALL_PERMISSIONS, BASE_ROLE_POSITION, type RoleRecord } from './state.ts';

const FIXED = new Set(['Owner', 'Member']);
const RESERVED = ['owner', 'member'];
const DISPLAYS = new Set(['none', 'hoist', 'cosmetic']);
const KNOWN_PERMISSIONS = new Set<string>(ALL_PERMISSIONS);

const isFixed = (role: Pick<RoleRecord, 'name' | 'isBuiltIn'>) => role.isBuiltIn && FIXED.has(role.name);

function requireManageRoles(rc: RequestContext): void {
  if (!rc.server.state.permissionsOf(rc.caller).includes('manage_roles')) throw new HttpError(403, 'Missing permission manage_roles');
}

function roleOf(rc: RequestContext): RoleRecord {
  const role = rc.server.state.roles.find((r) => r.id === rc.params.roleId);
  if (!role) throw new HttpError(404, 'Role not found');
  if (isFixed(role)) throw new HttpError(400, 'this role cannot be assigned');
  return role;
}

function change(rc: RequestContext, assign: boolean) {
  requireManageRoles(rc);
  const role = roleOf(rc);
  const key = objectBody(rc).publicKey;
  if (typeof key !== 'string' || key === '') throw new HttpError(400, 'publicKey is required');
  const member = rc.server.state.members.get(key);
  if (!member) throw new HttpError(404, 'not a member of this server');
  const held = member.customRoles.some((r) => r.id === role.id);
  if (assign && !held) member.customRoles = [...member.customRoles, { id: role.id, name: role.name, color: role.color }];
  if (!assign && held) member.customRoles = member.customRoles.filter((r) => r.id !== role.id);
  if (assign !== held) recordAudit(rc.server, assign ? 'role_assign' : 'role_unassign', rc.caller, key, { metadata: { roleName: role.name } });
  rc.server.sockets.broadcastToMembers({ type: 'MEMBER_ROLES_UPDATED', publicKey: key, customRoles: member.customRoles });
  return ok({ ok: true, customRoles: member.customRoles });
}

/** One entry of a PUT /roles body, checked for shape only. */
function sentRole(value: unknown, index: number): Omit<RoleRecord, 'isBuiltIn'> {
  const where = `roles[${index}]`;
  if (!isObject(value)) throw new HttpError(400, `${where} must be an object`);
  const { id, name, color, display, permissions } = value as JsonObject;
  if (typeof id !== 'string' || id === '') throw new HttpError(400, `${where}.id must be a non-empty string`);
  if (typeof name !== 'string') throw new HttpError(400, `${where}.name must be a string`);
  if (typeof color !== 'string' || !/^#[0-9a-fA-F]{6}$/.test(color)) throw new HttpError(400, `${where}.color must be #rrggbb`);
  if (typeof display !== 'string' || !DISPLAYS.has(display)) throw new HttpError(400, `${where}.display must be none, hoist or cosmetic`);
  if (!Array.isArray(permissions) || !permissions.every((p) => typeof p === 'string' && KNOWN_PERMISSIONS.has(p))) {
    throw new HttpError(400, `${where}.permissions must list known permissions`);
  }
  return { id, name, color, display: display as RoleRecord['display'], permissions: [...new Set(permissions as string[])] };
}

const sameRole = (a: RoleRecord, b: RoleRecord) =>
  a.id === b.id && a.name === b.name && a.color === b.color && a.display === b.display && a.permissions.join() === b.permissions.join();

/**
 * The new role list from a PUT /roles body, or the refusal. Built-in roles stay (with their
 * names; the fixed Owner first with every permission, the fixed Member last with none); a custom
 * role needs a name that is neither blank nor a built-in name in any case; nobody grants a
 * permission they do not hold; and anyone but the owner leaves the roles at and above their own
 * position (`highestRolePosition`) exactly as they are.
 */
function savedRoles(rc: RequestContext): RoleRecord[] {
  if (rc.bodyIsInvalidJson) throw new HttpError(400, 'Request body is not valid JSON');
  if (!Array.isArray(rc.body)) throw new HttpError(400, 'Request body must be the ordered role list');
  const { state } = rc.server;
  const current = state.roles;
  const sent = rc.body.map(sentRole);
  if (new Set(sent.map((r) => r.id)).size !== sent.length) throw new HttpError(400, 'role ids must be unique');

  const next: RoleRecord[] = sent.map((role) => {
    const before = current.find((r) => r.id === role.id);
    if (before?.isBuiltIn) {
      if (role.name !== before.name) throw new HttpError(400, `Built-in role "${before.name}" keeps its name`);
      const permissions = before.name === 'Owner' && isFixed(before) ? [...ALL_PERMISSIONS] : isFixed(before) ? [] : role.permissions;
      return { ...role, isBuiltIn: true, display: before.display, permissions };
    }
    const name = role.name.trim();
    if (name === '') throw new HttpError(400, 'A role needs a name');
    if (RESERVED.includes(name.toLowerCase())) throw new HttpError(400, `"${name}" is the name of a built-in role`);
    return { ...role, name, isBuiltIn: false, permissions: role.display === 'cosmetic' ? [] : role.permissions };
  });
  for (const role of current.filter((r) => r.isBuiltIn)) {
    if (!next.some((r) => r.id === role.id)) throw new HttpError(400, `Built-in role "${role.name}" cannot be deleted`);
  }
  const ownerAt = next.findIndex((r) => isFixed(r) && r.name === 'Owner');
  const memberAt = next.findIndex((r) => isFixed(r) && r.name === 'Member');
  if (ownerAt > 0 || (memberAt !== -1 && memberAt !== next.length - 1)) throw new HttpError(400, 'Owner stays first and Member stays last');

  const held = new Set(state.permissionsOf(rc.caller));
  for (const role of next) {
    const before = current.find((r) => r.id === role.id);
    const granted = role.permissions.filter((p) => !before?.permissions.includes(p) && !held.has(p));
    if (granted.length > 0 && !isFixed(role)) throw new HttpError(403, `You can't grant a permission you don't hold (${granted.join(', ')})`);
  }
  const caller = state.members.get(rc.caller);
  if (caller?.role !== 'owner') {
    const highest = BASE_ROLE_POSITION[caller?.role ?? 'member'];
    for (let position = 0; position <= highest && position < current.length; position++) {
      const mine = next[position];
      if (!mine || !sameRole(mine, current[position]!)) throw new HttpError(403, 'You can only edit roles below your own rank');
    }
  }
  return next;
}

/** One audit entry per created, deleted or edited role, and per role whose permissions changed. */
function auditRoleChanges(rc: RequestContext, before: RoleRecord[], after: RoleRecord[]): void {
  for (const role of after) {
    const old = before.find((r) => r.id === role.id);
    if (!old) {
      recordAudit(rc.server, 'role_create', rc.caller, null, { metadata: { name: role.name } });
      if (role.permissions.length > 0) recordAudit(rc.server, 'role_permissions_changed', rc.caller, null, { metadata: { roleName: role.name, added: role.permissions, removed: [] } });
      continue;
    }
    const changes: JsonObject = {};
    for (const field of ['name', 'color', 'display'] as const) if (old[field] !== role[field]) changes[field] = { from: old[field], to: role[field] };
    if (Object.keys(changes).length > 0) recordAudit(rc.server, 'role_update', rc.caller, null, { metadata: { name: role.name, changes } });
    const added = role.permissions.filter((p) => !old.permissions.includes(p));
    const removed = old.permissions.filter((p) => !role.permissions.includes(p));
    if (added.length + removed.length > 0) recordAudit(rc.server, 'role_permissions_changed', rc.caller, null, { metadata: { roleName: role.name, added, removed } });
  }
  for (const role of before) if (!after.some((r) => r.id === role.id)) recordAudit(rc.server, 'role_delete', rc.caller, null, { metadata: { name: role.name } });
}

function saveRoles(rc: RequestContext) {
  requireManageRoles(rc);
  const { state, sockets } = rc.server;
  const next = savedRoles(rc);
  const before = state.roles;
  state.roles = next;
  auditRoleChanges(rc, before, next);
  // Members keep the roles that still exist, under their new names and colours.
  for (const member of state.members.values()) {
    const customRoles = member.customRoles.flatMap((held) => {
      const role = next.find((r) => r.id === held.id);
      return role ? [{ id: role.id, name: role.name, color: role.color }] : [];
    });
    if (JSON.stringify(customRoles) === JSON.stringify(member.customRoles)) continue;
    member.customRoles = customRoles;
    sockets.broadcastToMembers({ type: 'MEMBER_ROLES_UPDATED', publicKey: member.publicKey, customRoles });
  }
  sockets.broadcastToMembers({ type: 'ROLES_UPDATED', roles: next });
  return ok({ ok: true, roles: next });
}

export function registerRoleRoutes(router: Router): void {
  router.add('GET', '/roles', (rc) => ok(rc.server.state.roles));
  router.add('GET', '/permissions', () => ok([...ALL_PERMISSIONS]));
  router.add('PUT', '/roles', saveRoles);
  router.add('POST', '/roles/:roleId/assign', (rc) => change(rc, true));
  router.add('POST', '/roles/:roleId/unassign', (rc) => change(rc, false));
}
