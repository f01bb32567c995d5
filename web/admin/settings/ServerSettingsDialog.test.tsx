import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { acting } from '../../foundation/testing/railTestKit';
import { json, resetStore } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { DIALOG_TEXTS, ServerSettingsDialog } from './ServerSettingsDialog';
import type { SettingsSectionId } from './settingsSections';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));

const SERVER = 'https://chat.example';

describe('ServerSettingsDialog', () => {
  const view = useTestRoot();
  const onClose = vi.fn();

  beforeEach(() => {
    resetStore();
    onClose.mockReset();
    api.authedFetch.mockReset();
    api.authedFetch.mockImplementation(async (_s: string, path: string) =>
      path === '/server-settings' ? json({ gifApiKeySet: false, serverVersion: '3.4.5' }) : json([]),
    );
  });

  const show = (permissions: string[], firstSection: SettingsSectionId = 'integrations') =>
    acting(() => {
      useAppStore.setState({ myPermissions: { [SERVER]: permissions } });
      view.render(<ServerSettingsDialog open onClose={onClose} serverUrl={SERVER} firstSection={firstSection} />);
    });
  const nav = () => [...document.body.querySelectorAll('[data-settings-nav]')].map((b) => b.textContent);
  const shown = () => document.body.querySelector('[data-settings-section], [data-audit-log]');

  it.each<[string[], SettingsSectionId, string[], string]>([
    [['manage_server', 'manage_roles', 'view_audit_log'], 'integrations', ['Integrations', 'Moderation', 'Channels', 'Roles', 'Members & Roles', 'Audit Log'], 'integrations'],
    [['ban_members'], 'integrations', ['Moderation'], 'moderation'],
    [['access_log_browser'], 'integrations', ['Audit Log'], 'audit-log'],
    [['manage_roles'], 'roles', ['Roles', 'Members & Roles'], 'roles'],
  ])('%j asked at %s lists %j', async (permissions, first, labels, current) => {
    await show(permissions, first);
    expect(nav()).toEqual(labels);
    const section = shown()!;
    expect(section.getAttribute('data-settings-section') ?? 'audit-log').toBe(current);
    expect(document.body.textContent).toContain(`${DIALOG_TEXTS.version} 3.4.5`);
  });

  it('without any settings permission it says there is nothing to see', async () => {
    await show(['kick_members']);
    expect(nav()).toEqual([]);
    expect(document.body.textContent).toContain(DIALOG_TEXTS.noAccess);
  });

  it('a failed settings read only hides the version line', async () => {
    api.authedFetch.mockImplementation(async () => {
      throw new Error('offline');
    });
    await show(['manage_server']);
    expect(document.body.textContent).not.toContain(DIALOG_TEXTS.version);
    expect(nav()).toContain('Integrations');
  });

  it('Escape and the backdrop close it; a click inside does not', async () => {
    await show(['manage_server']);
    await acting(() => document.body.querySelector<HTMLElement>('[role="dialog"]')!.click());
    expect(onClose).not.toHaveBeenCalled();
    await acting(() => document.body.querySelector<HTMLElement>('[data-settings-backdrop]')!.click());
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
