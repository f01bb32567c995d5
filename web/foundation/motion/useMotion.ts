import { useCallback, type CSSProperties } from 'react';
import { useAppStore } from '../store/appStore';
import { MOTION_EASE, MOTION_MS, type MotionPreference } from './motionConstants';

export interface Motion {
  preference: MotionPreference;
  setPreference: (preference: MotionPreference) => void;
  /** "snappy" turns every transition off. */
  isSnappy: boolean;
  hoverScaleStyle: (ms?: number) => CSSProperties;
  duration: (ms: number) => number;
}

export function useMotion(): Motion {
  const preference = useAppStore((state) => state.motionPreference);
  const setPreference = useAppStore((state) => state.setMotionPreference);
  const isSnappy = preference === 'snappy';

  const duration = useCallback((ms: number) => (isSnappy ? 0 : ms), [isSnappy]);

  const hoverScaleStyle = useCallback(
    (ms: number = MOTION_MS.hoverScale): CSSProperties =>
      isSnappy
        ? {}
        : {
            transition: `transform ${ms}ms ${MOTION_EASE.enter}, border-radius ${ms}ms ${MOTION_EASE.enter}`,
          },
    [isSnappy],
  );

  return { preference, setPreference, isSnappy, hoverScaleStyle, duration };
}
