import { describe, expect, it } from 'vitest';
import { PERMISSION_LABELS, permissionLabel } from './permissionLabels';

describe('permission labels', () => {
  it('has the 18 identifiers in order', () => {
    expect(Object.keys(PERMISSION_LABELS)).toEqual([
      'kick_members',
      'ban_members',
      'create_channel',
      'delete_channel',
      'rename_channel',
      'manage_channel_groups',
      'delete_any_message',
      'manage_roles',
      'manage_emojis',
      'manage_server',
      'view_join_requests',
      'approve_members',
      'update_server',
      'moderate_voice',
      'moderate_chat',
      'moderate_timeout',
      'view_audit_log',
      'access_log_browser',
    ]);
  });

  it.each([
    ['manage_server', 'Server Settings & Permanent Deletion'],
    ['update_server', 'Update & Restart Server'],
    ['access_log_browser', 'Access Log Browser (Desktop)'],
    ['moderate_voice', 'Voice Moderation'],
    ['fly_rockets', 'fly_rockets'],
    ['toString', 'toString'],
  ])('%s reads "%s"', (id, label) => {
    expect(permissionLabel(id)).toBe(label);
  });
});
