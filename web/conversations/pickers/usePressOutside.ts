// Closing a pop-up on a mouse press elsewhere in the window.

import { useEffect, useRef } from 'react';

/**
 * While `active`, calls `onOutside` for a mouse press that `isInside` does not claim. The listener
 * is installed after a zero-delay timer, so the press that opened the pop-up has passed by then.
 */
export function usePressOutside(
  active: boolean,
  isInside: (event: MouseEvent) => boolean,
  onOutside: () => void,
): void {
  const latest = useRef({ isInside, onOutside });
  useEffect(() => {
    latest.current = { isInside, onOutside };
  });

  useEffect(() => {
    if (!active) return undefined;
    const onMouseDown = (event: MouseEvent) => {
      if (!latest.current.isInside(event)) latest.current.onOutside();
    };
    let attached = false;
    const timer = setTimeout(() => {
      document.addEventListener('mousedown', onMouseDown);
      attached = true;
    }, 0);
    return () => {
      clearTimeout(timer);
      if (attached) document.removeEventListener('mousedown', onMouseDown);
    };
  }, [active]);
}
