// The Roles section's requests: the three loads it opens with, and the save.

import { adminRequest, type AdminAnswer } from '../common/adminRequests';
import type { RoleViewer } from './roleOrder';
import { NO_VIEWER, readPermissionIds, readRoleList, readViewer, saveBody, type EditableRole } from './rolesModel';

export interface RolesLoad {
  roles: EditableRole[];
  permissionIds: string[];
  viewer: RoleViewer;
}

export const EMPTY_LOAD: RolesLoad = { roles: [], permissionIds: [], viewer: NO_VIEWER };

async function jsonBody(serverUrl: string, path: string): Promise<unknown> {
  const answer = await adminRequest(serverUrl, path);
  if (!answer.ok || answer.body === undefined) throw new Error(`GET ${path} answered ${answer.status}`);
  return answer.body;
}

/**
 * GET "/roles", "/permissions" and "/me/permissions" together. When any of them fails or is not
 * JSON nothing is taken over; an answer of the wrong shape leaves only its own part empty.
 */
export async function loadRolesSection(serverUrl: string): Promise<RolesLoad> {
  const answers = await Promise.allSettled([jsonBody(serverUrl, '/roles'), jsonBody(serverUrl, '/permissions'), jsonBody(serverUrl, '/me/permissions')]);
  if (answers.some((a) => a.status === 'rejected')) return EMPTY_LOAD;
  const [roles, ids, me] = answers.map((a) => (a as PromiseFulfilledResult<unknown>).value);
  return { roles: readRoleList(roles) ?? [], permissionIds: readPermissionIds(ids) ?? [], viewer: readViewer(me) };
}

export const SAVE_FAILED = 'Failed to save roles.';

/** PUT "/roles" with the working list; null when saved, else the text to show. */
export async function saveRoles(serverUrl: string, roles: readonly EditableRole[]): Promise<string | null> {
  let answer: AdminAnswer;
  try {
    answer = await adminRequest(serverUrl, '/roles', { method: 'PUT', body: JSON.stringify(saveBody(roles)) });
  } catch {
    return SAVE_FAILED;
  }
  return answer.ok ? null : (answer.error ?? SAVE_FAILED);
}
