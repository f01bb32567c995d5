import type { BaseRoleName, MenuOption } from './MenuOption';

/** Height of one menu row in pixels. */
export const MENU_ROW_HEIGHT = 36;
/** Smallest distance a menu keeps from the window's top and bottom edges. */
export const MENU_EDGE_MARGIN = 8;
/** Width a context menu needs from its left edge to the window's right edge. */
export const CONTEXT_MENU_ROOM = 184;
/** Width a drop-down menu needs from its left edge to the window's right edge. */
export const DROPDOWN_MENU_ROOM = 204;
/** Gap between a drop-down's trigger and the menu below it. */
export const DROPDOWN_MENU_GAP = 4;

export type MenuOriginY = 'top' | 'bottom';

export interface DropdownPlacement {
  x: number;
  y: number;
  /** "bottom" when the menu had to be pushed up above where it wanted to open. */
  origin: MenuOriginY;
}

/** Top of a menu of `optionCount` rows that wants to start at `wantedTop`, kept inside the window. */
function clampedTop(wantedTop: number, optionCount: number, winH: number): number {
  const lowestTop = winH - MENU_ROW_HEIGHT * optionCount - MENU_EDGE_MARGIN;
  return Math.max(MENU_EDGE_MARGIN, Math.min(wantedTop, lowestTop));
}

/** Where a context menu opened at the pointer (x, y) is drawn. */
export function contextMenuPosition(
  x: number,
  y: number,
  optionCount: number,
  winW: number,
  winH: number,
): { left: number; top: number } {
  return {
    left: Math.min(x, winW - CONTEXT_MENU_ROOM),
    top: clampedTop(y, optionCount, winH),
  };
}

/** Where a drop-down menu opens under its trigger's box. */
export function dropdownMenuPosition(
  box: { left: number; bottom: number },
  visibleCount: number,
  winW: number,
  winH: number,
): DropdownPlacement {
  const wantedTop = box.bottom + DROPDOWN_MENU_GAP;
  const y = clampedTop(wantedTop, visibleCount, winH);
  return {
    x: Math.min(box.left, winW - DROPDOWN_MENU_ROOM),
    y,
    origin: y < wantedTop ? 'bottom' : 'top',
  };
}

const ROLE_RANK: Record<BaseRoleName, number> = { owner: 2, admin: 1, member: 0 };

function rankOf(role: string): number | undefined {
  return Object.prototype.hasOwnProperty.call(ROLE_RANK, role)
    ? ROLE_RANK[role as BaseRoleName]
    : undefined;
}

export type PermissionSet = ReadonlySet<string> | readonly string[];

function holdsAny(permissions: PermissionSet, wanted: string | readonly string[]): boolean {
  const list: readonly string[] = typeof wanted === 'string' ? [wanted] : wanted;
  const has = (p: string) =>
    permissions instanceof Set ? permissions.has(p) : (permissions as readonly string[]).includes(p);
  return list.some(has);
}

/** The options a viewer with this base role and permission set may see. */
export function visibleMenuOptions(
  options: readonly MenuOption[],
  currentRole: string | null | undefined,
  permissions: PermissionSet | null | undefined,
): MenuOption[] {
  return options.filter((option) => {
    if (option.minPermission !== undefined) {
      return permissions != null && holdsAny(permissions, option.minPermission);
    }
    if (option.minRole !== undefined) {
      if (currentRole == null) return false;
      const rank = rankOf(currentRole);
      return rank !== undefined && rank >= ROLE_RANK[option.minRole];
    }
    return true;
  });
}
