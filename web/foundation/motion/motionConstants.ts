export type MotionPreference = 'smooth' | 'snappy';

/** "snappy" turns every transition off. */
export const DEFAULT_MOTION_PREFERENCE: MotionPreference = 'smooth';

export const MOTION_EASE = {
  enter: 'cubic-bezier(0.16, 1, 0.3, 1)',
  exit: 'cubic-bezier(0.4, 0, 1, 1)',
} as const;

/** Durations in milliseconds. */
export const MOTION_MS = {
  hoverScale: 150,
  serverBubbleHover: 80,
  popIn: 140,
  popOut: 100,
  cardIn: 170,
  cardOut: 110,
} as const;
