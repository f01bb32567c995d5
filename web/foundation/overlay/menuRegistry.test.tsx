import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../testing/testRoot';
import { registerOpenMenu, unregisterOpenMenu, useExclusiveMenu } from './menuRegistry';

describe('open-menu registry', () => {
  afterEach(() => {
    // Leave the slot empty for the next test.
    const sentinel = () => undefined;
    registerOpenMenu(sentinel);
    unregisterOpenMenu(sentinel);
  });

  it('registering a second menu closes the first', () => {
    const first = vi.fn();
    const second = vi.fn();
    registerOpenMenu(first);
    registerOpenMenu(second);
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).not.toHaveBeenCalled();
  });

  it('registering the same function again closes nothing', () => {
    const only = vi.fn();
    registerOpenMenu(only);
    registerOpenMenu(only);
    expect(only).not.toHaveBeenCalled();
  });

  it('unregistering a stale function leaves the newer menu in the slot', () => {
    const first = vi.fn();
    const second = vi.fn();
    const third = vi.fn();
    registerOpenMenu(first);
    registerOpenMenu(second);
    unregisterOpenMenu(first);
    registerOpenMenu(third);
    expect(second).toHaveBeenCalledTimes(1);
  });

  it('unregistering the held function empties the slot', () => {
    const first = vi.fn();
    const second = vi.fn();
    registerOpenMenu(first);
    unregisterOpenMenu(first);
    registerOpenMenu(second);
    expect(first).not.toHaveBeenCalled();
  });
});

describe('useExclusiveMenu', () => {
  const view = useTestRoot();

  function Menu({ close, active }: { close: () => void; active: boolean }) {
    useExclusiveMenu(close, active);
    return null;
  }

  it('registers while active and calls the latest close given', () => {
    const oldClose = vi.fn();
    const newClose = vi.fn();
    view.render(<Menu close={oldClose} active />);
    view.render(<Menu close={newClose} active />);
    act(() => registerOpenMenu(vi.fn()));
    expect(oldClose).not.toHaveBeenCalled();
    expect(newClose).toHaveBeenCalledTimes(1);
  });

  it('unregisters when it turns inactive', () => {
    const close = vi.fn();
    view.render(<Menu close={close} active />);
    view.render(<Menu close={close} active={false} />);
    act(() => registerOpenMenu(vi.fn()));
    expect(close).not.toHaveBeenCalled();
  });

  it('unregisters when the view goes away', () => {
    const close = vi.fn();
    view.render(<Menu close={close} active />);
    view.render(<></>);
    act(() => registerOpenMenu(vi.fn()));
    expect(close).not.toHaveBeenCalled();
  });

  it('does not register while inactive', () => {
    const close = vi.fn();
    view.render(<Menu close={close} active={false} />);
    act(() => registerOpenMenu(vi.fn()));
    expect(close).not.toHaveBeenCalled();
  });
});
