import { useCallback, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { MOTION_EASE, MOTION_MS } from '../motion/motionConstants';
import { popTransitionStyle } from '../motion/popTransitionStyle';
import { useMotion } from '../motion/useMotion';
import { usePresenceTransition } from '../motion/usePresenceTransition';
import type { MenuOption } from './MenuOption';
import {
  dropdownMenuPosition,
  visibleMenuOptions,
  type DropdownPlacement,
  type PermissionSet,
} from './menuPosition';
import { useLayer } from './layerStack';
import { useExclusiveMenu } from './menuRegistry';
import { MENU_PANEL_STYLE, MenuRow } from './MenuRow';
import { useDismissListeners } from './useDismissListeners';

export interface DropdownTriggerControls {
  open: () => void;
  close: () => void;
  toggle: () => void;
  isOpen: boolean;
}

interface DropdownMenuProps {
  options: readonly MenuOption[];
  /** Returns the element that opens the menu. */
  trigger: (controls: DropdownTriggerControls) => ReactNode;
  /** The viewer's base role on this server, when known. */
  currentRole?: string | null;
  /** The viewer's permissions on this server, when known. */
  permissions?: PermissionSet | null;
}

export function DropdownMenu({ options, trigger, currentRole, permissions }: DropdownMenuProps) {
  const [isOpen, setIsOpen] = useState(false);
  // Kept after closing, so the menu leaves from where it was.
  const [placement, setPlacement] = useState<DropdownPlacement | null>(null);
  const anchorRef = useRef<HTMLDivElement>(null);

  const visible = visibleMenuOptions(options, currentRole, permissions);
  const visibleCount = visible.length;

  const { duration } = useMotion();
  const exitMs = duration(MOTION_MS.popOut);
  const { shouldRender, phase } = usePresenceTransition(isOpen, exitMs);

  const open = useCallback(() => {
    const anchor = anchorRef.current;
    if (anchor) {
      const box = anchor.getBoundingClientRect();
      setPlacement(dropdownMenuPosition(box, visibleCount, window.innerWidth, window.innerHeight));
    }
    setIsOpen(true);
  }, [visibleCount]);

  const close = useCallback(() => setIsOpen(false), []);

  const toggle = useCallback(() => {
    if (isOpen) close();
    else open();
  }, [isOpen, open, close]);

  useExclusiveMenu(close, isOpen);
  useDismissListeners(close, isOpen);
  const zIndex = useLayer(isOpen, close);

  const panelMs = phase === 'exiting' ? exitMs : duration(MOTION_MS.popIn);

  return (
    <>
      <div ref={anchorRef} style={{ display: 'block' }}>
        {trigger({ open, close, toggle, isOpen })}
      </div>
      {shouldRender &&
        placement !== null &&
        createPortal(
          <div
            role="menu"
            // Clicks inside must not reach the window's listener (or the views around the trigger).
            onClick={(event) => event.stopPropagation()}
            style={{
              ...MENU_PANEL_STYLE,
              left: placement.x,
              top: placement.y,
              zIndex,
              minWidth: 200,
              padding: '4px 0',
              ...popTransitionStyle({
                phase,
                ms: panelMs,
                enterEase: MOTION_EASE.enter,
                exitEase: MOTION_EASE.exit,
                originY: placement.origin,
              }),
            }}
          >
            {visible.map((option, index) => (
              <MenuRow
                key={index}
                option={option}
                onSelect={() => {
                  option.onPress();
                  close();
                }}
              />
            ))}
          </div>,
          document.body,
        )}
    </>
  );
}
