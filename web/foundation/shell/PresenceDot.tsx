// The small dot that tells a person's presence, at the corner of their picture.

import type { CSSProperties } from 'react';
import './presenceDot.css';
import { COLOR } from '../../ui';

const PRESENCE_COLORS: Readonly<Record<string, string>> = {
  online: COLOR.online,
  away: COLOR.yellow,
  do_not_disturb: COLOR.red,
  invisible: 'transparent',
};

const OFFLINE_GREY = COLOR.grey;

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
