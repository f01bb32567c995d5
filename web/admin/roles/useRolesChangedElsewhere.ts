// Notices when the server's roles change elsewhere while the Roles section is open: the store's
// roles of the server change (a "ROLES_UPDATED" arrived, or another view read GET "/roles") and
// the change is neither the store's first fill with what the section loaded nor the echo of the
// section's own save. The section's edit is then based on an old list and must not be saved.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useAppStore } from '../../foundation/store/appStore';
import type { Role } from '../../foundation/model';
import { classifyStoreRolesChange, type EditableRole } from './rolesModel';

const NO_ROLES: readonly Role[] = [];

export interface RolesChangedElsewhere {
  /** Someone else changed the roles since the section loaded them. */
  stale: boolean;
  /** The section read this list from the server; what came before no longer counts. */
  loaded(roles: readonly EditableRole[]): void;
  /** The section is sending this list; its echo is not someone else's change. */
  saving(roles: readonly EditableRole[]): void;
  /** The server refused the list being sent: no echo will come. */
  refused(roles: readonly EditableRole[]): void;
}

export function useRolesChangedElsewhere(serverUrl: string): RolesChangedElsewhere {
  const storeRoles = useAppStore((s) => s.roles[serverUrl]) ?? NO_ROLES;
  const [stale, setStale] = useState(false);
  const known = useRef<readonly EditableRole[]>([]);
  const sent = useRef<readonly EditableRole[] | null>(null);
  // Null until the first load: changes before it are part of what the load reads.
  const seen = useRef<readonly Role[] | null>(null);

  useEffect(() => {
    const previous = seen.current;
    if (previous === null || previous === storeRoles) return;
    seen.current = storeRoles;
    const echoDue = sent.current !== null;
    const verdict = classifyStoreRolesChange({ previous, next: storeRoles, known: sent.current ?? known.current, echoDue });
    if (verdict === 'foreign') setStale(true);
    else if (echoDue) {
      known.current = sent.current!;
      sent.current = null;
    }
  }, [storeRoles]);

  const loaded = useCallback(
    (roles: readonly EditableRole[]) => {
      known.current = roles;
      sent.current = null;
      seen.current = useAppStore.getState().roles[serverUrl] ?? NO_ROLES;
      setStale(false);
    },
    [serverUrl],
  );
  const saving = useCallback((roles: readonly EditableRole[]) => {
    sent.current = roles;
  }, []);
  const refused = useCallback((roles: readonly EditableRole[]) => {
    if (sent.current === roles) sent.current = null;
  }, []);

  return { stale, loaded, saving, refused };
}
