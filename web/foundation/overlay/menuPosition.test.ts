import { describe, expect, it } from 'vitest';
import type { MenuOption } from './MenuOption';
import { contextMenuPosition, dropdownMenuPosition, visibleMenuOptions } from './menuPosition';

const W = 1280;
const H = 800;

describe('contextMenuPosition', () => {
  it.each([
    { name: 'fits where the pointer is', x: 100, y: 100, count: 3, left: 100, top: 100 },
    { name: 'near the right edge moves left', x: W - 10, y: 100, count: 3, left: W - 184, top: 100 },
    { name: 'near the bottom moves up', x: 100, y: H - 20, count: 4, left: 100, top: H - 36 * 4 - 8 },
    { name: 'never above the top margin', x: 100, y: 2, count: 1, left: 100, top: 8 },
    { name: 'a menu taller than the window starts at the top margin', x: 0, y: 300, count: 40, left: 0, top: 8 },
  ])('$name', ({ x, y, count, left, top }) => {
    expect(contextMenuPosition(x, y, count, W, H)).toEqual({ left, top });
  });
});

describe('dropdownMenuPosition', () => {
  it('opens below the trigger when there is room', () => {
    expect(dropdownMenuPosition({ left: 50, bottom: 100 }, 3, W, H)).toEqual({
      x: 50,
      y: 104,
      origin: 'top',
    });
  });

  it('opens upward under a trigger 40 px above the bottom with five options', () => {
    expect(dropdownMenuPosition({ left: 50, bottom: H - 40 }, 5, W, H)).toEqual({
      x: 50,
      y: H - 188,
      origin: 'bottom',
    });
  });

  it('keeps 204 px of room to the right edge', () => {
    expect(dropdownMenuPosition({ left: W - 30, bottom: 100 }, 1, W, H).x).toBe(W - 204);
  });

  it('keeps the top margin when the menu is taller than the window', () => {
    expect(dropdownMenuPosition({ left: 0, bottom: 300 }, 40, W, H)).toEqual({
      x: 0,
      y: 8,
      origin: 'bottom',
    });
  });
});

describe('visibleMenuOptions', () => {
  const option = (extra: Partial<MenuOption>): MenuOption => ({
    label: 'x',
    onPress: () => undefined,
    ...extra,
  });

  it.each([
    { name: 'plain option, nothing known', opt: {}, role: null, perms: null, shown: true },
    { name: 'permission held', opt: { minPermission: 'MANAGE_CHANNELS' }, role: null, perms: ['MANAGE_CHANNELS'], shown: true },
    { name: 'permission not held', opt: { minPermission: 'MANAGE_CHANNELS' }, role: 'owner', perms: ['KICK'], shown: false },
    { name: 'permission with no set given', opt: { minPermission: 'MANAGE_CHANNELS' }, role: 'owner', perms: null, shown: false },
    { name: 'any of a permission list', opt: { minPermission: ['A', 'B'] }, role: null, perms: new Set(['B']), shown: true },
    { name: 'none of a permission list', opt: { minPermission: ['A', 'B'] }, role: null, perms: new Set(['C']), shown: false },
    { name: 'permission wins over role', opt: { minPermission: 'A', minRole: 'member' as const }, role: 'owner', perms: [], shown: false },
    { name: 'owner sees admin option', opt: { minRole: 'admin' as const }, role: 'owner', perms: null, shown: true },
    { name: 'admin sees admin option', opt: { minRole: 'admin' as const }, role: 'admin', perms: null, shown: true },
    { name: 'member does not see admin option', opt: { minRole: 'admin' as const }, role: 'member', perms: null, shown: false },
    { name: 'admin does not see owner option', opt: { minRole: 'owner' as const }, role: 'admin', perms: null, shown: false },
    { name: 'member sees member option', opt: { minRole: 'member' as const }, role: 'member', perms: null, shown: true },
    { name: 'unknown role sees no role option', opt: { minRole: 'member' as const }, role: null, perms: null, shown: false },
  ])('$name', ({ opt, role, perms, shown }) => {
    const result = visibleMenuOptions([option(opt)], role, perms);
    expect(result.length === 1).toBe(shown);
  });

  it('keeps the order of the visible options', () => {
    const a = option({ label: 'a' });
    const b = option({ label: 'b', minRole: 'owner' });
    const c = option({ label: 'c' });
    expect(visibleMenuOptions([a, b, c], 'member', null)).toEqual([a, c]);
  });
});
