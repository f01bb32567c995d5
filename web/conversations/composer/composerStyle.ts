// The look the composer's parts share.

import type { CSSProperties } from 'react';
import { COLOR } from '../../ui';

export const iconButton: CSSProperties = {
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  flexShrink: 0,
  width: 36,
  height: 36,
  padding: 0,
  border: 'none',
  borderRadius: 6,
  background: 'transparent',
  color: COLOR.muted,
  cursor: 'pointer',
};

/** The completion lists float over the messages, their bottom edge above the input row. */
export function completionListStyle(bottom: number, maxHeight: number): CSSProperties {
  return {
    position: 'absolute',
    left: 8,
    right: 8,
    bottom,
    maxHeight,
    overflowY: 'auto',
    zIndex: 10,
    background: COLOR.raised,
    border: `1px solid ${COLOR.border}`,
    borderRadius: 8,
    boxShadow: '0 -4px 16px rgba(0,0,0,0.35)',
  };
}
