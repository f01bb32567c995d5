// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { currentSettingsSection, visibleSettingsSections } from './settingsSections';
import { SETTINGS_PERMISSIONS } from '../../foundation/root/serverContextOptions';

describe('visibleSettingsSections', () => {
  it.each<[string[], string[]]>([
    [[], []],
    [['kick_members', 'manage_emojis', 'view_join_requests'], []],
    [['manage_server'], ['integrations', 'moderation', 'channels']],
    [['ban_members'], ['moderation']],
    [['delete_channel'], ['channels']],
    [['manage_channel_groups'], ['channels', 'arrange-channels']],
    [['manage_roles'], ['roles', 'members']],
    [['view_audit_log'], ['audit-log']],
    [['access_log_browser'], ['audit-log']],
    [[...SETTINGS_PERMISSIONS], ['integrations', 'moderation', 'channels', 'arrange-channels', 'roles', 'members', 'audit-log']],
  ])('%j shows %j', (held, ids) => expect(visibleSettingsSections(new Set(held))).toEqual(ids));

  it('every settings permission shows at least one section', () => {
    for (const permission of SETTINGS_PERMISSIONS) expect(visibleSettingsSections(new Set([permission])).length).toBeGreaterThan(0);
  });
});

describe('currentSettingsSection', () => {
  it.each<[Parameters<typeof currentSettingsSection>[0], Parameters<typeof currentSettingsSection>[1], string | null]>([
    ['integrations', ['integrations', 'moderation'], 'integrations'],
    ['integrations', ['audit-log'], 'audit-log'],
    ['roles', ['moderation', 'audit-log'], 'moderation'],
    ['integrations', [], null],
  ])('%s among %j is %s', (chosen, visible, current) => expect(currentSettingsSection(chosen, visible)).toBe(current));
});
