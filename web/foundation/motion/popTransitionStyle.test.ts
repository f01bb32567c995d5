import { describe, expect, it } from 'vitest';
import { popTransitionStyle } from './popTransitionStyle';
import type { PresencePhase } from './usePresenceTransition';

const IN = 'ease-in-curve';
const OUT = 'ease-out-curve';

describe('popTransitionStyle', () => {
  it.each<{ phase: PresencePhase; originY: 'top' | 'bottom'; fromScale?: number; expected: object }>([
    {
      phase: 'entering',
      originY: 'top',
      expected: {
        opacity: 0,
        transform: 'translateY(-6px) scale(0.96)',
        pointerEvents: 'none',
        transition: `opacity 140ms ${IN}, transform 140ms ${IN}`,
      },
    },
    {
      phase: 'entering',
      originY: 'bottom',
      fromScale: 0.9,
      expected: {
        opacity: 0,
        transform: 'translateY(6px) scale(0.9)',
        pointerEvents: 'none',
        transition: `opacity 140ms ${IN}, transform 140ms ${IN}`,
      },
    },
    {
      phase: 'entered',
      originY: 'bottom',
      expected: {
        opacity: 1,
        transform: 'translateY(0px) scale(1)',
        pointerEvents: 'auto',
        transition: `opacity 140ms ${IN}, transform 140ms ${IN}`,
      },
    },
    {
      phase: 'exiting',
      originY: 'bottom',
      expected: {
        opacity: 0,
        transform: 'translateY(6px) scale(0.96)',
        pointerEvents: 'none',
        transition: `opacity 140ms ${OUT}, transform 140ms ${OUT}`,
      },
    },
    {
      phase: 'exited',
      originY: 'top',
      expected: {
        opacity: 1,
        transform: 'translateY(0px) scale(1)',
        pointerEvents: 'auto',
        transition: `opacity 140ms ${IN}, transform 140ms ${IN}`,
      },
    },
  ])('$phase from $originY', ({ phase, originY, fromScale, expected }) => {
    expect(
      popTransitionStyle({ phase, ms: 140, enterEase: IN, exitEase: OUT, originY, fromScale }),
    ).toEqual(expected);
  });
});
