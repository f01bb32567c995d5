import type { CSSProperties } from 'react';
import type { PresencePhase } from './usePresenceTransition';

export interface PopTransitionInput {
  phase: PresencePhase;
  ms: number;
  enterEase: string;
  exitEase: string;
  /** The edge the panel grows from: a panel that opens upward drifts in from below. */
  originY: 'top' | 'bottom';
  fromScale?: number;
}

/** Style of a small panel that pops in and out (menus, cards). */
export function popTransitionStyle({
  phase,
  ms,
  enterEase,
  exitEase,
  originY,
  fromScale = 0.96,
}: PopTransitionInput): CSSProperties {
  const hidden = phase === 'entering' || phase === 'exiting';
  const ease = phase === 'exiting' ? exitEase : enterEase;
  const offset = originY === 'bottom' ? 6 : -6;
  return {
    opacity: hidden ? 0 : 1,
    transform: hidden ? `translateY(${offset}px) scale(${fromScale})` : 'translateY(0px) scale(1)',
    pointerEvents: hidden ? 'none' : 'auto',
    transition: `opacity ${ms}ms ${ease}, transform ${ms}ms ${ease}`,
  };
}
