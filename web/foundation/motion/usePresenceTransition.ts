import { useEffect, useState } from 'react';

export type PresencePhase = 'entering' | 'entered' | 'exiting' | 'exited';

interface PresenceState {
  open: boolean;
  phase: PresencePhase;
}

/**
 * Keeps a pop-up mounted while it animates out. Entering lasts two animation frames so the
 * browser paints the starting style before the transition to the final one begins.
 */
export function usePresenceTransition(
  open: boolean,
  exitMs: number,
): { shouldRender: boolean; phase: PresencePhase } {
  const [state, setState] = useState<PresenceState>(() => ({
    open,
    phase: open ? 'entered' : 'exited',
  }));

  let current = state;
  if (state.open !== open) {
    // Adjusted during render so the very render that sees the new flag already has the new phase.
    // With no exit time there is nothing to wait for: the panel goes at once.
    current = { open, phase: open ? 'entering' : exitMs > 0 ? 'exiting' : 'exited' };
    setState(current);
  }
  const phase = current.phase;

  useEffect(() => {
    if (phase === 'entering') {
      let second = 0;
      const first = requestAnimationFrame(() => {
        second = requestAnimationFrame(() => {
          setState((s) => (s.phase === 'entering' ? { open: s.open, phase: 'entered' } : s));
        });
      });
      return () => {
        cancelAnimationFrame(first);
        if (second) cancelAnimationFrame(second);
      };
    }
    if (phase === 'exiting') {
      const timer = setTimeout(() => {
        setState((s) => (s.phase === 'exiting' ? { open: s.open, phase: 'exited' } : s));
      }, exitMs);
      return () => clearTimeout(timer);
    }
    return undefined;
  }, [phase, exitMs]);

  return { shouldRender: phase !== 'exited', phase };
}
