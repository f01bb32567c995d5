// The small dot that tells a person's presence, at the corner of their picture.

import type { CSSProperties } from 'react';
import './presenceDot.css';

const PRESENCE_COLORS: Readonly<Record<string, string>> = {
  online: 'var(--mantine-color-green-6, #40c057)',
  away: 'var(--mantine-color-yellow-5, #fcc419)',
  do_not_disturb: 'var(--mantine-color-red-6, #fa5252)',
  invisible: 'transparent',
};

const OFFLINE_GREY = 'var(--mantine-color-gray-6, #868e96)';

/** The dot's fill for a presence value; grey for "offline" and anything unknown. */
export function presenceDotColor(status: string): string {
  return Object.prototype.hasOwnProperty.call(PRESENCE_COLORS, status) ? PRESENCE_COLORS[status]! : OFFLINE_GREY;
}

export interface PresenceDotProps {
  status: string;
  style?: CSSProperties;
}

export function PresenceDot({ status, style }: PresenceDotProps) {
  return (
    <span
      className="presence-dot"
      data-presence={status}
      aria-hidden="true"
      style={{ backgroundColor: presenceDotColor(status), ...style }}
    />
  );
}
