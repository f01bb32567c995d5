// A server's roles for the views that show them (member groups, role mentions). The root keeps
// them current from "ROLES_UPDATED"; a view that finds none asks the server once.

import { useEffect } from 'react';
import { keepFitting } from '../schemas/boundary';
import { roleRecordSchema } from '../schemas/serverState';
import { authedFetch } from '../session/apiClient';
import { useAppStore } from '../store/appStore';
import type { Role } from '../model';
import { roleOf } from './liveEvents';

const NO_ROLES: readonly Role[] = [];

async function loadRoles(serverUrl: string): Promise<void> {
  const response = await authedFetch(serverUrl, '/roles', { method: 'GET' });
  if (!response.ok) return;
  const roles = keepFitting(roleRecordSchema, await response.json(), `GET /roles of ${serverUrl}`);
  if (roles) useAppStore.getState().setRoles(serverUrl, roles.map(roleOf));
}

/** The store's roles of the server; while it holds none, GET "/roles" once per mount or server. */
export function useServerRoles(serverUrl: string | null | undefined): readonly Role[] {
  const roles = useAppStore((s) => (serverUrl ? s.roles[serverUrl] : undefined)) ?? NO_ROLES;

  useEffect(() => {
    if (!serverUrl) return;
    if ((useAppStore.getState().roles[serverUrl]?.length ?? 0) > 0) return;
    loadRoles(serverUrl).catch(() => undefined);
  }, [serverUrl]);

  return serverUrl ? roles : NO_ROLES;
}
