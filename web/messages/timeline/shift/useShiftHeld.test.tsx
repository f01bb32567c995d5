import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../../../foundation/testing/testRoot';
import { SHIFT_LONG_HOLD_MS, useShiftHeld, useShiftTracking } from './useShiftHeld';

function Flags({ label }: { label: string }) {
  const { held, longHeld } = useShiftHeld();
  return <span data-flags={label}>{`${held}/${longHeld}`}</span>;
}

function Tracker() {
  useShiftTracking();
  return null;
}

const flags = (label: string) => document.querySelector(`[data-flags="${label}"]`)?.textContent;
const key = (type: 'keydown' | 'keyup', keyName = 'Shift') =>
  act(() => {
    window.dispatchEvent(new KeyboardEvent(type, { key: keyName }));
  });
const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe('useShiftHeld', () => {
  const view = useTestRoot();
  let added: ReturnType<typeof vi.spyOn>;
  let removed: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    vi.useFakeTimers();
    added = vi.spyOn(window, 'addEventListener');
    removed = vi.spyOn(window, 'removeEventListener');
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  const kinds = (spy: ReturnType<typeof vi.spyOn>) =>
    spy.mock.calls.map((call: unknown[]) => call[0]).filter((kind: unknown) => ['keydown', 'keyup', 'blur'].includes(kind as string));

  it('keeps one set of window listeners for all its users', () => {
    view.render([<Flags key="a" label="a" />, <Flags key="b" label="b" />, <Tracker key="c" />, <Tracker key="d" />]);
    expect(kinds(added)).toEqual(['keydown', 'keyup', 'blur']);
    view.render([<Tracker key="d" />]);
    expect(kinds(removed)).toEqual([]);
    view.render(null);
    expect(kinds(removed)).toEqual(['keydown', 'keyup', 'blur']);
  });

  it('is held at once, long-held after 750 ms, and released with the key', () => {
    view.render(
      <>
        <Flags label="a" />
        <Flags label="b" />
      </>,
    );
    expect(flags('a')).toBe('false/false');
    key('keydown');
    expect([flags('a'), flags('b')]).toEqual(['true/false', 'true/false']);
    wait(SHIFT_LONG_HOLD_MS - 1);
    expect(flags('a')).toBe('true/false');
    wait(1);
    expect([flags('a'), flags('b')]).toEqual(['true/true', 'true/true']);
    key('keyup');
    expect([flags('a'), flags('b')]).toEqual(['false/false', 'false/false']);
  });

  it('ignores the key-downs a held key repeats, and other keys', () => {
    view.render(<Flags label="a" />);
    key('keydown', 'a');
    expect(flags('a')).toBe('false/false');
    key('keydown');
    wait(500);
    key('keydown');
    wait(250);
    expect(flags('a')).toBe('true/true');
  });

  it('ends a hold, and its timer, when the key-up is released early or the window loses focus', () => {
    view.render(<Flags label="a" />);
    key('keydown');
    wait(300);
    key('keyup');
    wait(SHIFT_LONG_HOLD_MS);
    expect(flags('a')).toBe('false/false');

    key('keydown');
    wait(SHIFT_LONG_HOLD_MS);
    act(() => {
      window.dispatchEvent(new Event('blur'));
    });
    expect(flags('a')).toBe('false/false');
  });

  it('forgets the hold when the last user goes', () => {
    view.render(<Flags label="a" />);
    key('keydown');
    view.render(null);
    wait(SHIFT_LONG_HOLD_MS);
    view.render(<Flags label="a" />);
    expect(flags('a')).toBe('false/false');
  });
});
