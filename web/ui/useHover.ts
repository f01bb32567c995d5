import { useMemo, useState } from 'react';

export interface HoverHandlers {
  onMouseEnter: () => void;
  onMouseLeave: () => void;
}

/**
 * Whether the pointer is over an element: spread the handlers on it. The setter is for the rare
 * element that learns of the pointer another way too (a row under a menu that just closed).
 */
export function useHover(): [hovered: boolean, handlers: HoverHandlers, setHovered: (hovered: boolean) => void] {
  const [hovered, setHovered] = useState(false);
  const handlers = useMemo(
    () => ({ onMouseEnter: () => setHovered(true), onMouseLeave: () => setHovered(false) }),
    [],
  );
  return [hovered, handlers, setHovered];
}
