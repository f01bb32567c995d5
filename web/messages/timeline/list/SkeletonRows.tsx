// Grey stand-ins for the rows while a channel's first page loads.

import type { CSSProperties } from 'react';

export const SKELETON_ROWS = 14;

const bar = (width: number | string): CSSProperties => ({
  width,
  height: 12,
  borderRadius: 6,
  background: 'rgba(255,255,255,0.12)',
});

export function SkeletonRows() {
  return (
    <div data-skeleton-rows="" aria-hidden="true">
      {Array.from({ length: SKELETON_ROWS }, (_, index) => (
        <div key={index} style={{ display: 'flex', gap: 16, padding: '16px 16px 0 8px', opacity: 0.4 }}>
          <div style={{ width: 40, height: 40, borderRadius: '50%', background: 'rgba(255,255,255,0.12)', flexShrink: 0 }} />
          <div style={{ display: 'flex', flexDirection: 'column', gap: 8, flex: 1 }}>
            <div style={{ display: 'flex', gap: 8 }}>
              <div style={bar(80)} />
              <div style={bar(40)} />
            </div>
            <div style={bar('75%')} />
            <div style={bar('50%')} />
          </div>
        </div>
      ))}
    </div>
  );
}
