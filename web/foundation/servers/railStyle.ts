import type { CSSProperties } from 'react';

/** Diameter of the round rail buttons. */
export const RAIL_BUTTON_SIZE = 48;
export const RAIL_WIDTH = 60;

export const ACCENT = 'var(--mantine-primary-color-filled, #4c6ef5)';
export const KICKED_RED = '#ed4245';
export const PENDING_GREY = '#72767d';
export const DROP_TARGET_BLUE = '#3b82f6';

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
  color: 'var(--color, #eeeeee)',
  background: 'var(--color4, #2a2a2a)',
  borderWidth: 2,
  borderStyle: 'solid',
  borderColor: 'transparent',
};
