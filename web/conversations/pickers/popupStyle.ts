// The look the composer's pop-ups share.

import type { CSSProperties } from 'react';
import { COLOR } from '../../ui';

/** The accent of active tabs in the pickers. */
export const ACCENT = '#5865f2';

export const popupSurface: CSSProperties = {
  background: COLOR.raised,
  border: `1px solid ${COLOR.border}`,
  borderRadius: 8,
  boxShadow: '0 8px 24px rgba(0,0,0,0.45)',
  overflow: 'hidden',
  color: COLOR.text,
};
