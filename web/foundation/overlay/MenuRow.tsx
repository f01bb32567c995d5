import { useState, type CSSProperties } from 'react';
import type { MenuOption } from './MenuOption';
import { MENU_ROW_HEIGHT } from './menuPosition';

/** Colours and frame shared by the context and drop-down menu panels. */
export const MENU_PANEL_STYLE: CSSProperties = {
  position: 'fixed',
  background: 'var(--color2, #1e1e1e)',
  border: '1px solid var(--borderColor, #333)',
  borderRadius: 8,
  boxShadow: '0 4px 20px rgba(0,0,0,0.4)',
  maxHeight: 'calc(100vh - 16px)',
  overflowY: 'auto',
  boxSizing: 'border-box',
};

interface MenuRowProps {
  option: MenuOption;
  onSelect: () => void;
  /** Context menus carry their own font; drop-downs use the page's. */
  fontFamily?: string;
  /** The row's height in pixels, when the menu's rows are not of the usual height. */
  height?: number;
}

/** One clickable row of a menu. */
export function MenuRow({ option, onSelect, fontFamily, height = MENU_ROW_HEIGHT }: MenuRowProps) {
  const [hovered, setHovered] = useState(false);
  const destructive = option.destructive === true;
  const hoverBackground = destructive ? 'var(--red4, #3a1010)' : 'var(--color4, #2a2a2a)';

  return (
    <div
      role="menuitem"
      onClick={onSelect}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      style={{
        height,
        display: 'flex',
        alignItems: 'center',
        gap: 8,
        padding: '0 14px',
        fontSize: 13,
        fontFamily,
        cursor: 'pointer',
        userSelect: 'none',
        boxSizing: 'border-box',
        color: destructive ? 'var(--red10, #f44)' : 'var(--color, #eee)',
        background: hovered ? hoverBackground : 'transparent',
      }}
    >
      {option.icon != null && (
        <span style={{ display: 'flex', alignItems: 'center', flexShrink: 0, opacity: 0.8 }}>
          {option.icon}
        </span>
      )}
      <span
        style={{
          flex: 1,
          minWidth: 0,
          overflow: 'hidden',
          textOverflow: 'ellipsis',
          whiteSpace: 'nowrap',
        }}
      >
        {option.label}
      </span>
    </div>
  );
}
