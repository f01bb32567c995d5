import { describe, expect, it, vi } from 'vitest';
import type { ServerEntry } from '../model';
import { hasAnyPermission, serverContextOptions, serverReadPlan, SETTINGS_PERMISSIONS } from './serverContextOptions';

const entry: ServerEntry = { id: 'id', name: 'Alpha', url: 'https://a.example' };

function handlers() {
  return { markAsRead: vi.fn(), copyUrl: vi.fn(), openSettings: vi.fn(), leave: vi.fn() };
}

function labels(e: ServerEntry, permissions: string[] | undefined, role: string | undefined): string[] {
  return serverContextOptions(e, { permissions, role }, handlers()).map((o) => o.label);
}

describe('serverContextOptions', () => {
  it.each([
    { name: 'a member without settings permissions', e: entry, permissions: ['kick_members'], role: 'member', expected: ['Mark as Read', 'Copy URL', 'Leave Server'] },
    { name: 'nothing loaded yet', e: entry, permissions: undefined, role: undefined, expected: ['Mark as Read', 'Copy URL', 'Leave Server'] },
    { name: 'an admin with a settings permission', e: entry, permissions: ['view_audit_log'], role: 'admin', expected: ['Mark as Read', 'Copy URL', 'Server Settings', 'Leave Server'] },
    { name: 'the owner cannot leave', e: entry, permissions: ['manage_server'], role: 'owner', expected: ['Mark as Read', 'Copy URL', 'Server Settings'] },
    { name: 'a pending server offers no settings', e: { ...entry, pending: true }, permissions: ['manage_server'], role: 'admin', expected: ['Mark as Read', 'Copy URL', 'Leave Server'] },
    { name: 'a kicked server offers no settings', e: { ...entry, kicked: true }, permissions: ['manage_server'], role: 'admin', expected: ['Mark as Read', 'Copy URL', 'Leave Server'] },
  ])('$name', ({ e, permissions, role, expected }) => {
    expect(labels(e, permissions, role)).toEqual(expected);
  });

  it('marks leaving as destructive and hands each choice the entry', () => {
    const h = handlers();
    const options = serverContextOptions(entry, { permissions: ['manage_roles'], role: 'admin' }, h);
    expect(options.find((o) => o.label === 'Leave Server')?.destructive).toBe(true);
    for (const option of options) option.onPress();
    expect(h.markAsRead).toHaveBeenCalledWith(entry);
    expect(h.copyUrl).toHaveBeenCalledWith(entry);
    expect(h.openSettings).toHaveBeenCalledWith(entry);
    expect(h.leave).toHaveBeenCalledWith(entry);
  });
});

describe('hasAnyPermission', () => {
  it.each([
    { held: ['access_log_browser'], expected: true },
    { held: ['manage_channel_groups', 'x'], expected: true },
    { held: ['kick_members', 'manage_emojis', 'rename_channel'], expected: false },
    { held: [], expected: false },
  ])('$held', ({ held, expected }) => {
    expect(hasAnyPermission(held, SETTINGS_PERMISSIONS)).toBe(expected);
    expect(hasAnyPermission(new Set(held), SETTINGS_PERMISSIONS)).toBe(expected);
  });
});

describe('serverReadPlan', () => {
  it('marks every known channel and posts the unread ones', () => {
    const plan = serverReadPlan(['a', 'b', 'c'], {
      a: { unread: true, mentionCount: 0 },
      b: { unread: false, mentionCount: 0 },
      d: { unread: false, mentionCount: 2 },
    });
    expect(plan.markIds).toEqual(['a', 'b', 'c', 'd']);
    expect(plan.postIds).toEqual(['a', 'd']);
  });

  it('without read state marks the channels and posts nothing', () => {
    expect(serverReadPlan(['a'], undefined)).toEqual({ markIds: ['a'], postIds: [] });
  });
});
