// The entries of a server's header menu. Entries with `minPermission` are shown only to viewers
// holding one of those permissions (the drop-down filters them); an entry whose action is not
// given is left out.

import { SETTINGS_PERMISSIONS } from '../../foundation/root/serverContextOptions';
import type { MenuOption } from '../../foundation/overlay/MenuOption';

export interface ServerHeaderActions {
  onViewJoinRequests?: () => void;
  onManageRoles?: () => void;
  onOpenServerSettings?: () => void;
  onEditEmojis?: () => void;
  serverUpdate?: { updating: boolean; install(): void };
  onCopyAddress(): void;
  hideMuted: boolean;
  onToggleHideMuted(): void;
  isOwner: boolean;
  onLeaveServer(): void;
}

export const SERVER_HEADER_LABELS = {
  joinRequests: 'View Join Requests',
  manageRoles: 'Manage Roles',
  settings: 'Server Settings',
  emojis: 'Edit Emojis',
  update: 'Update Server',
  updating: 'Updating Server…',
  copyAddress: 'Copy Server Address',
  hideMuted: 'Hide Muted Channels',
  showMuted: 'Show Muted Channels',
  leave: 'Leave Server',
} as const;

export type ServerHeaderEntry = MenuOption & { key: keyof typeof SERVER_HEADER_LABELS };

export function serverHeaderOptions(actions: ServerHeaderActions): ServerHeaderEntry[] {
  const L = SERVER_HEADER_LABELS;
  const entries: ServerHeaderEntry[] = [];
  if (actions.onViewJoinRequests) {
    entries.push({ key: 'joinRequests', label: L.joinRequests, minPermission: 'view_join_requests', onPress: actions.onViewJoinRequests });
  }
  if (actions.onManageRoles) {
    entries.push({ key: 'manageRoles', label: L.manageRoles, minPermission: 'manage_roles', onPress: actions.onManageRoles });
  }
  if (actions.onOpenServerSettings) {
    entries.push({ key: 'settings', label: L.settings, minPermission: SETTINGS_PERMISSIONS, onPress: actions.onOpenServerSettings });
  }
  if (actions.onEditEmojis) {
    entries.push({ key: 'emojis', label: L.emojis, minPermission: 'manage_emojis', onPress: actions.onEditEmojis });
  }
  const update = actions.serverUpdate;
  if (update) {
    entries.push({
      key: update.updating ? 'updating' : 'update',
      label: update.updating ? L.updating : L.update,
      minPermission: 'update_server',
      onPress: () => update.install(),
    });
  }
  entries.push({ key: 'copyAddress', label: L.copyAddress, onPress: actions.onCopyAddress });
  entries.push(
    actions.hideMuted
      ? { key: 'showMuted', label: L.showMuted, onPress: actions.onToggleHideMuted }
      : { key: 'hideMuted', label: L.hideMuted, onPress: actions.onToggleHideMuted },
  );
  if (!actions.isOwner) entries.push({ key: 'leave', label: L.leave, destructive: true, onPress: actions.onLeaveServer });
  return entries;
}
