import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useAppStore } from '../store/appStore';
import { useTestRoot } from '../testing/testRoot';
import { useMotion } from './useMotion';

let motion: ReturnType<typeof useMotion>;

function Probe() {
  motion = useMotion();
  return null;
}

const ENTER = 'cubic-bezier(0.16, 1, 0.3, 1)';

describe('useMotion', () => {
  beforeEach(() => {
    act(() => useAppStore.getState().setMotionPreference('smooth'));
  });

  afterEach(() => {
    act(() => useAppStore.getState().setMotionPreference('smooth'));
  });

  const view = useTestRoot();

  beforeEach(() => {
    view.render(<Probe />);
  });

  it('smooth keeps durations and gives the hover transition', () => {
    expect(motion.preference).toBe('smooth');
    expect(motion.isSnappy).toBe(false);
    expect(motion.duration(140)).toBe(140);
    expect(motion.hoverScaleStyle()).toEqual({
      transition: `transform 150ms ${ENTER}, border-radius 150ms ${ENTER}`,
    });
    expect(motion.hoverScaleStyle(80).transition).toBe(
      `transform 80ms ${ENTER}, border-radius 80ms ${ENTER}`,
    );
  });

  it('snappy turns durations and the hover transition off', () => {
    act(() => motion.setPreference('snappy'));
    expect(useAppStore.getState().motionPreference).toBe('snappy');
    expect(motion.isSnappy).toBe(true);
    expect(motion.duration(140)).toBe(0);
    expect(motion.hoverScaleStyle().transition).toBeUndefined();
  });
});
