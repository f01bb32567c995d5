// A small spinning ring. Its animation is in the page's style sheet: a style element of its own
// would make the browser match every element of the page again each time a spinner comes or goes.

import { COLOR } from '../../ui';
import './loader.css';

export function Loader({ size = 18 }: { size?: number }) {
  return (
    <>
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
