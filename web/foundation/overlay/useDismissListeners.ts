import { useEffect } from 'react';
import { useLatestCallback } from './useLatestCallback';

interface DismissOptions {
  /** Also close on a right-click that reaches the window. */
  onContextMenu?: boolean;
}

/**
 * While `active`, closes the menu on a click anywhere that reaches the window, always calling the
 * latest `close` given. (Escape reaches a menu through the layer stack, only while it is on top.)
 */
export function useDismissListeners(
  close: () => void,
  active: boolean,
  { onContextMenu = false }: DismissOptions = {},
): void {
  const dismiss = useLatestCallback(close);

  useEffect(() => {
    if (!active) return undefined;
    if (onContextMenu) window.addEventListener('contextmenu', dismiss);
    // Attached on the next tick, so the click that opened the menu does not close it again.
    let clickAttached = false;
    const timer = setTimeout(() => {
      window.addEventListener('click', dismiss);
      clickAttached = true;
    }, 0);
    return () => {
      clearTimeout(timer);
      if (onContextMenu) window.removeEventListener('contextmenu', dismiss);
      if (clickAttached) window.removeEventListener('click', dismiss);
    };
  }, [active, onContextMenu, dismiss]);
}
