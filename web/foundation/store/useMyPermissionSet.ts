// What the viewer may do on a server, as the root component stored it from "/me/permissions".
// Views decide what they offer from it; the server still enforces every permission itself.

import { useMemo } from 'react';
import { useAppStore } from './appStore';

const NOTHING: ReadonlySet<string> = new Set();

/** The viewer's permission identifiers on the server; empty without a server or a stored list. */
export function useMyPermissionSet(serverUrl: string | null | undefined): ReadonlySet<string> {
  const list = useAppStore((s) => (serverUrl ? s.myPermissions[serverUrl] : undefined));
  // A new set only when the stored list is replaced, so menus built from it stay put.
  return useMemo(() => (list ? new Set(list) : NOTHING), [list]);
}
