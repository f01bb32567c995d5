import { type CSSProperties } from 'react';
import type { MenuOption } from './MenuOption';
import { MENU_ROW_HEIGHT } from './menuPosition';
import { SHADE, TOKEN, useHover } from '../../ui';

/** Colours and frame shared by the context and drop-down menu panels. */
export const MENU_PANEL_STYLE: CSSProperties = {
  position: 'fixed',
  background: TOKEN.menu,
  border: `1px solid ${TOKEN.borderShort}`,
  borderRadius: 8,
  boxShadow: `0 4px 20px ${SHADE.shadow}`,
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
  const [hovered, hover] = useHover();
  const destructive = option.destructive === true;
  const hoverBackground = destructive ? TOKEN.dangerHover : TOKEN.raised;

  return (
    <div
      role="menuitem"
      onClick={onSelect}
      {...hover}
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
        color: destructive ? TOKEN.danger : TOKEN.textShort,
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
