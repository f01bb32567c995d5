// The full-width strip every top banner is drawn as.

import type { ReactNode } from 'react';

export type BannerColour = 'green' | 'blue' | 'red';

const FALLBACK: Record<BannerColour, { fill: string; edge: string }> = {
  green: { fill: '#2b8a3e', edge: '#37b24d' },
  blue: { fill: '#1864ab', edge: '#1c7ed6' },
  red: { fill: '#c92a2a', edge: '#f03e3e' },
};

export interface BannerProps {
  colour: BannerColour;
  icon: ReactNode;
  text: string;
  kind: string;
  button?: { label: string; highlighted: boolean; onPress(): void };
}

export function Banner({ colour, icon, text, kind, button }: BannerProps) {
  const shade = FALLBACK[colour];
  return (
    <div
      role="status"
      data-banner={kind}
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 12,
        padding: '12px 16px',
        borderRadius: 8,
        zIndex: 1000,
        position: 'relative',
        background: `var(--mantine-color-${colour}-9, ${shade.fill})`,
        border: `1px solid var(--mantine-color-${colour}-7, ${shade.edge})`,
        color: '#fff',
      }}
    >
      <span style={{ display: 'flex', color: '#fff' }}>{icon}</span>
      <span data-banner-text="" style={{ flex: 1, fontWeight: 600, fontSize: 14 }}>
        {text}
      </span>
      {button && (
        <button
          type="button"
          onClick={button.onPress}
          style={{
            fontSize: 14,
            padding: '4px 12px',
            borderRadius: 4,
            cursor: 'pointer',
            color: '#fff',
            fontWeight: 600,
            border: 'none',
            background: button.highlighted ? 'rgba(255,255,255,0.22)' : 'transparent',
          }}
        >
          {button.label}
        </button>
      )}
    </div>
  );
}
