// The actions behind the rail's server menu.

import { useCallback, useState } from 'react';
import type { MenuOption } from '../overlay/MenuOption';
import { useLeaveServer } from '../servers/useLeaveServer';
import { useAppStore } from '../store/appStore';
import type { ServerEntry } from '../model';
import { serverContextOptions, serverReadPlan } from './serverContextOptions';
import { postChannelRead } from './serverLoaders';

/** Marks every known channel of the server read here, and tells the server about the unread ones. */
export function markServerRead(entry: ServerEntry): void {
  const store = useAppStore.getState();
  const plan = serverReadPlan(
    (store.cache[entry.url]?.channels ?? []).map((channel) => channel.id),
    store.readState[entry.url],
  );
  for (const id of plan.markIds) store.markChannelRead(entry.url, id);
  // A server the user is not a member of takes no read marks.
  if (entry.pending || entry.kicked) return;
  for (const id of plan.postIds) void postChannelRead(entry.url, id);
}

export function copyServerUrl(entry: ServerEntry): void {
  try {
    void navigator.clipboard?.writeText(entry.url).catch(() => undefined);
  } catch {
    // No clipboard in this page: nothing to copy to.
  }
}

export interface ServerContextMenu {
  contextOptions(entry: ServerEntry): MenuOption[];
  /** The server whose settings dialog is open, or null. */
  settingsTarget: string | null;
  closeSettings(): void;
}

export function useServerContextOptions(): ServerContextMenu {
  const myPermissions = useAppStore((s) => s.myPermissions);
  const myRole = useAppStore((s) => s.myRole);
  const leave = useLeaveServer();
  const [settingsTarget, setSettingsTarget] = useState<string | null>(null);

  const contextOptions = useCallback(
    (entry: ServerEntry) =>
      serverContextOptions(
        entry,
        { permissions: myPermissions[entry.url], role: myRole[entry.url] },
        {
          markAsRead: markServerRead,
          copyUrl: copyServerUrl,
          openSettings: (target) => setSettingsTarget(target.url),
          leave: (target) => void leave(target),
        },
      ),
    [myPermissions, myRole, leave],
  );

  const closeSettings = useCallback(() => setSettingsTarget(null), []);
  return { contextOptions, settingsTarget, closeSettings };
}
