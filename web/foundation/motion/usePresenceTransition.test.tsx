import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../testing/testRoot';
import { usePresenceTransition } from './usePresenceTransition';

let seen: ReturnType<typeof usePresenceTransition>;

function Probe({ open, exitMs }: { open: boolean; exitMs: number }) {
  seen = usePresenceTransition(open, exitMs);
  return null;
}

describe('usePresenceTransition', () => {
  beforeEach(() => {
    vi.useFakeTimers({
      toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'],
    });
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  const view = useTestRoot();

  const render = (open: boolean, exitMs = 100) => view.render(<Probe open={open} exitMs={exitMs} />);
  const nextFrame = () => act(() => void vi.advanceTimersToNextFrame());
  const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

  it.each([
    [true, 'entered', true],
    [false, 'exited', false],
  ] as const)('starting with open %s is %s', (open, phase, shouldRender) => {
    render(open);
    expect(seen).toEqual({ phase, shouldRender });
  });

  it('enters over two animation frames', () => {
    render(false);
    render(true);
    expect(seen).toEqual({ phase: 'entering', shouldRender: true });
    nextFrame();
    expect(seen.phase).toBe('entering');
    nextFrame();
    expect(seen.phase).toBe('entered');
  });

  it('exits over the exit time', () => {
    render(true);
    render(false);
    expect(seen).toEqual({ phase: 'exiting', shouldRender: true });
    advance(99);
    expect(seen.phase).toBe('exiting');
    advance(1);
    expect(seen).toEqual({ phase: 'exited', shouldRender: false });
  });

  it('closing before the frames fire cancels the entry', () => {
    render(false);
    render(true);
    nextFrame();
    render(false);
    expect(seen.phase).toBe('exiting');
    nextFrame();
    nextFrame();
    expect(seen.phase).toBe('exiting');
    advance(100);
    expect(seen.phase).toBe('exited');
  });

  it('reopening before the exit time cancels the exit', () => {
    render(true);
    render(false);
    advance(50);
    render(true);
    expect(seen.phase).toBe('entering');
    advance(200);
    expect(seen.phase).not.toBe('exited');
    nextFrame();
    nextFrame();
    expect(seen.phase).toBe('entered');
  });

  it('with no exit time it is gone at once', () => {
    render(true, 0);
    render(false, 0);
    expect(seen).toEqual({ phase: 'exited', shouldRender: false });
  });
});
