// A server's roles for the views that show them (member groups, role mentions). The root keeps
// them current from "ROLES_UPDATED"; a view that finds none asks the server once.

import { useEffect } from 'react';
import { authedFetch } from '../session/apiClient';
import { useAppStore } from '../store/appStore';
import type { Role } from '../store/types';
import { roleOf } from './liveEvents';

const NO_ROLES: readonly Role[] = [];

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

async function loadRoles(serverUrl: string): Promise<void> {
  const response = await authedFetch(serverUrl, '/roles', { method: 'GET' });
  if (!response.ok) return;
  const answer: unknown = await response.json();
  if (Array.isArray(answer)) useAppStore.getState().setRoles(serverUrl, answer.filter(isRecord).map(roleOf));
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
