import { useEffect } from 'react';
import { useLatestCallback } from './useLatestCallback';

type CloseMenu = () => void;

// Only one pop-up menu may be open in the page; this slot holds the close function of that menu.
let openMenuClose: CloseMenu | null = null;

/** Makes `close` the open menu, closing whichever other menu was open. */
export function registerOpenMenu(close: CloseMenu): void {
  const previous = openMenuClose;
  if (previous !== null && previous !== close) {
    // Empty the slot before closing the older menu, so its own unregister finds nothing of its own.
    openMenuClose = null;
    previous();
  }
  openMenuClose = close;
}

/** Forgets `close` if it is still the open menu; a newer menu's registration is left alone. */
export function unregisterOpenMenu(close: CloseMenu): void {
  if (openMenuClose === close) openMenuClose = null;
}

/** While `active`, makes this view's menu the page's one open menu. */
export function useExclusiveMenu(close: () => void, active: boolean = true): void {
  // Stable, so a new `close` on every render does not re-register (and close) anything.
  const stableClose = useLatestCallback(close);

  useEffect(() => {
    if (!active) return undefined;
    registerOpenMenu(stableClose);
    return () => unregisterOpenMenu(stableClose);
  }, [active, stableClose]);
}
