// The sections of the server settings dialog and who sees them: holding any one of a section's
// permissions shows it.

import { hasAnyPermission } from '../permissions/permissions';

export type SettingsSectionId = 'integrations' | 'moderation' | 'channels' | 'arrange-channels' | 'roles' | 'members' | 'audit-log';

export interface SettingsSection {
  id: SettingsSectionId;
  label: string;
}

export const SETTINGS_SECTIONS: readonly SettingsSection[] = [
  { id: 'integrations', label: 'Integrations' },
  { id: 'moderation', label: 'Moderation' },
  { id: 'channels', label: 'Channels' },
  { id: 'arrange-channels', label: 'Arrange Channels' },
  { id: 'roles', label: 'Roles' },
  { id: 'members', label: 'Members & Roles' },
  { id: 'audit-log', label: 'Audit Log' },
];

export const SECTION_PERMISSIONS: Readonly<Record<SettingsSectionId, readonly string[]>> = {
  integrations: ['manage_server'],
  moderation: ['manage_server', 'ban_members'],
  channels: ['delete_channel', 'manage_channel_groups', 'manage_server'],
  'arrange-channels': ['manage_channel_groups'],
  roles: ['manage_roles'],
  members: ['manage_roles'],
  'audit-log': ['view_audit_log', 'access_log_browser'],
};

/** The ids of the sections the permission set shows, in display order. */
export function visibleSettingsSections(permissions: ReadonlySet<string>): SettingsSectionId[] {
  return SETTINGS_SECTIONS.filter((section) => hasAnyPermission(permissions, SECTION_PERMISSIONS[section.id])).map((s) => s.id);
}

/** The section shown: the chosen one when visible, else the first visible one, else none. */
export function currentSettingsSection(chosen: SettingsSectionId, visible: readonly SettingsSectionId[]): SettingsSectionId | null {
  return visible.includes(chosen) ? chosen : (visible[0] ?? null);
}

export function sectionLabel(id: SettingsSectionId): string {
  return SETTINGS_SECTIONS.find((section) => section.id === id)?.label ?? id;
}
