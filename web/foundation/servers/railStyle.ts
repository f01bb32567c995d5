import type { CSSProperties } from 'react';
import { RAIL_COLOR, SIGNAL, TOKEN } from '../../ui';

/** Diameter of the round rail buttons. */
export const RAIL_BUTTON_SIZE = 48;
export const RAIL_WIDTH = 60;

export const ACCENT = TOKEN.accent;
export const KICKED_RED = RAIL_COLOR.red;
export const PENDING_GREY = RAIL_COLOR.grey;
export const DROP_TARGET_BLUE = SIGNAL.blue;

export const railButtonStyle: CSSProperties = {
  position: 'relative',
  width: RAIL_BUTTON_SIZE,
  height: RAIL_BUTTON_SIZE,
  flexShrink: 0,
  borderRadius: '50%',
  boxSizing: 'border-box',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  padding: 0,
  cursor: 'pointer',
  font: 'inherit',
  fontWeight: 600,
  fontSize: 16,
  color: TOKEN.text,
  background: TOKEN.raised,
  borderWidth: 2,
  borderStyle: 'solid',
  borderColor: 'transparent',
};
