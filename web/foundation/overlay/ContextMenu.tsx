import { useState, type MouseEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import type { MenuOption } from './MenuOption';
import { contextMenuPosition } from './menuPosition';
import { useLayer } from './layerStack';
import { useExclusiveMenu } from './menuRegistry';
import { MENU_PANEL_STYLE, MenuRow } from './MenuRow';
import { useDismissListeners } from './useDismissListeners';

const CONTEXT_MENU_FONT = 'Segoe UI, sans-serif';

interface ContextMenuProps {
  /** The pointer position in window pixels. */
  pos: { x: number; y: number };
  options: readonly MenuOption[];
  onClose: () => void;
}

export function ContextMenu({ pos, options, onClose }: ContextMenuProps) {
  useExclusiveMenu(onClose);
  // Right-clicks inside a ContextMenuArea stop before the window; any other one closes the menu.
  useDismissListeners(onClose, true, { onContextMenu: true });
  const zIndex = useLayer(true, onClose);

  const { left, top } = contextMenuPosition(
    pos.x,
    pos.y,
    options.length,
    window.innerWidth,
    window.innerHeight,
  );

  return createPortal(
    <div
      role="menu"
      // Clicks inside must not reach the window's listener (or the views around the area).
      onClick={(event) => event.stopPropagation()}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
      style={{ ...MENU_PANEL_STYLE, left, top, zIndex, minWidth: 180, padding: '4px' }}
    >
      {options.map((option, index) => (
        <MenuRow
          key={index}
          option={option}
          fontFamily={CONTEXT_MENU_FONT}
          onSelect={() => {
            option.onPress();
            onClose();
          }}
        />
      ))}
    </div>,
    document.body,
  );
}

interface ContextMenuAreaProps {
  options: readonly MenuOption[];
  children?: ReactNode;
}

/** Opens a ContextMenu at the pointer on a right-click anywhere inside its children. */
export function ContextMenuArea({ options, children }: ContextMenuAreaProps) {
  const [pos, setPos] = useState<{ x: number; y: number } | null>(null);

  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    setPos({ x: event.clientX, y: event.clientY });
  };

  return (
    <div style={{ display: 'contents' }} onContextMenu={onContextMenu}>
      {children}
      {pos !== null && <ContextMenu pos={pos} options={options} onClose={() => setPos(null)} />}
    </div>
  );
}
