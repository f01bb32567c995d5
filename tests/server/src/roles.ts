// The server's roles as the client reads them (GET /roles, in role order) and the assignment of
// custom roles to members (POST /roles/<id>/assign and /unassign with {publicKey}, needing
// `manage_roles`). An assignment tells every member with MEMBER_ROLES_UPDATED {publicKey, customRoles}.

import { recordAudit } from './administration.ts';
import { HttpError, objectBody, ok, type RequestContext, type Router } from './router.ts';
import type { RoleRecord } from './state.ts';

const FIXED = new Set(['Owner', 'Member']);

function roleOf(rc: RequestContext): RoleRecord {
  const role = rc.server.state.roles.find((r) => r.id === rc.params.roleId);
  if (!role) throw new HttpError(404, 'Role not found');
  if (role.isBuiltIn && FIXED.has(role.name)) throw new HttpError(400, 'this role cannot be assigned');
  return role;
}

function change(rc: RequestContext, assign: boolean) {
  if (!rc.server.state.permissionsOf(rc.caller).includes('manage_roles')) throw new HttpError(403, 'Missing permission manage_roles');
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

export function registerRoleRoutes(router: Router): void {
  router.add('GET', '/roles', (rc) => ok(rc.server.state.roles));
  router.add('POST', '/roles/:roleId/assign', (rc) => change(rc, true));
  router.add('POST', '/roles/:roleId/unassign', (rc) => change(rc, false));
}
