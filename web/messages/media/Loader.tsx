// A small spinning ring.

import { COLOR } from '../../ui';

const KEYFRAMES = '@keyframes vostral-media-spin { to { transform: rotate(360deg); } }';

export function Loader({ size = 18 }: { size?: number }) {
  return (
    <>
      <style>{KEYFRAMES}</style>
      <span
        role="progressbar"
        aria-label="Loading"
        style={{
          display: 'inline-block',
          width: size,
          height: size,
          boxSizing: 'border-box',
          borderRadius: '50%',
          border: `2px solid ${COLOR.border}`,
          borderTopColor: COLOR.muted,
          animation: 'vostral-media-spin 0.8s linear infinite',
        }}
      />
    </>
  );
}
