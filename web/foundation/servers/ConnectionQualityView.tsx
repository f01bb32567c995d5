import { useEffect, useState } from 'react';
import { QUALITY_LOOK, qualityOf, trackRoundTrip, type Quality } from './connectionQuality';
import { RAIL_COLOR, TOKEN } from '../../ui';

const BAR_HEIGHTS = [4, 7, 10, 13] as const;
const BAR_WIDTH = 3;
const BOX_WIDTH = 16;
const BOX_HEIGHT = 14;
const UNLIT = RAIL_COLOR.grey;

/** Four rising bars; as many lit, from the shortest, as the quality earns. */
export function SignalBars({ quality }: { quality: Quality }) {
  const { colour, bars } = QUALITY_LOOK[quality];
  const step = (BOX_WIDTH - BAR_WIDTH) / (BAR_HEIGHTS.length - 1);
  return (
    <svg width={BOX_WIDTH} height={BOX_HEIGHT} viewBox={`0 0 ${BOX_WIDTH} ${BOX_HEIGHT}`} aria-hidden="true">
      {BAR_HEIGHTS.map((height, i) => {
        const lit = i < bars;
        return (
          <rect
            key={height}
            x={i * step}
            y={BOX_HEIGHT - height}
            width={BAR_WIDTH}
            height={height}
            rx={1}
            fill={lit ? colour : UNLIT}
            opacity={lit ? 1 : 0.35}
          />
        );
      })}
    </svg>
  );
}

export function qualityLabel(roundTripMs: number | null): string {
  if (roundTripMs === null) return 'Server unreachable';
  return `${QUALITY_LOOK[qualityOf(roundTripMs)].label} · ${roundTripMs}ms`;
}

/** The server's measured round trip as signal bars; pressing shows the figure. */
export function ConnectionQuality({ serverUrl }: { serverUrl: string }) {
  const [roundTrip, setRoundTrip] = useState<number | null>(null);
  const [showLabel, setShowLabel] = useState(false);

  useEffect(() => {
    const stop = trackRoundTrip(serverUrl, setRoundTrip);
    return () => {
      stop();
      // Another server's figure means nothing for the next one.
      setRoundTrip(null);
    };
  }, [serverUrl]);

  return (
    <div style={{ position: 'relative', display: 'inline-flex', flexShrink: 0 }}>
      {showLabel && (
        <div
          role="status"
          style={{
            position: 'absolute',
            bottom: 'calc(100% + 4px)',
            right: 0,
            zIndex: 10,
            whiteSpace: 'nowrap',
            padding: '2px 6px',
            borderRadius: 4,
            fontSize: 11,
            background: TOKEN.menu,
            border: `1px solid ${TOKEN.border}`,
            color: TOKEN.text,
          }}
        >
          {qualityLabel(roundTrip)}
        </div>
      )}
      <button
        type="button"
        aria-label="Connection quality"
        aria-expanded={showLabel}
        onClick={() => setShowLabel((shown) => !shown)}
        style={{
          display: 'inline-flex',
          alignItems: 'center',
          padding: 4,
          border: 'none',
          background: 'transparent',
          cursor: 'pointer',
        }}
      >
        <SignalBars quality={qualityOf(roundTrip)} />
      </button>
    </div>
  );
}
