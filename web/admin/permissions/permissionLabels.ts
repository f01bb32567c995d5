// The display label of each permission identifier. An identifier the table lacks (one a newer
// server knows) is shown by the identifier itself.

export const PERMISSION_LABELS: Readonly<Record<string, string>> = {
  kick_members: 'Kick Members',
  ban_members: 'Ban Members',
  create_channel: 'Create Channels',
  delete_channel: 'Delete Channels',
  rename_channel: 'Rename Channels',
  manage_channel_groups: 'Manage Channel Groups',
  delete_any_message: 'Delete Any Message',
  manage_roles: 'Manage Roles',
  manage_emojis: 'Manage Emojis',
  manage_server: 'Server Settings & Permanent Deletion',
  view_join_requests: 'View Join Requests',
  approve_members: 'Approve Members',
  update_server: 'Update & Restart Server',
  moderate_voice: 'Voice Moderation',
  moderate_chat: 'Chat Moderation',
  moderate_timeout: 'Timeout Members',
  view_audit_log: 'View Audit Log',
  access_log_browser: 'Access Log Browser (Desktop)',
};

export function permissionLabel(id: string): string {
  return Object.prototype.hasOwnProperty.call(PERMISSION_LABELS, id) ? PERMISSION_LABELS[id]! : id;
}
