import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../testing/testRoot';
import { shouldShowWindowControls, WindowControlsBar } from './WindowControlsBar';

describe('shouldShowWindowControls', () => {
  it.each([
    { bridge: true, ua: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', show: true },
    { bridge: true, ua: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15', show: false },
    { bridge: false, ua: 'Mozilla/5.0 (X11; Linux x86_64)', show: false },
  ])('bridge $bridge, agent $ua -> $show', ({ bridge, ua, show }) => {
    expect(shouldShowWindowControls(bridge, ua)).toBe(show);
  });
});

describe('WindowControlsBar', () => {
  const invoke = vi.fn();

  beforeEach(() => {
    invoke.mockReset();
    Object.defineProperty(window, '__VOSTRAL__', {
      value: { invoke, windowLabel: 'logbrowser' },
      configurable: true,
    });
  });

  afterEach(() => {
    delete (window as { __VOSTRAL__?: unknown }).__VOSTRAL__;
  });

  const view = useTestRoot();

  it('sends each control to the window the page runs in', async () => {
    invoke.mockResolvedValue(null);
    view.render(<WindowControlsBar />);
    const labels = [...view.container.querySelectorAll('button')].map((b) => b.getAttribute('aria-label'));
    expect(labels).toEqual(['Minimize', 'Maximize', 'Close']);
    for (const button of view.container.querySelectorAll('button')) act(() => button.click());
    expect(invoke.mock.calls).toEqual([
      ['plugin:window|minimize', { label: 'logbrowser' }],
      ['plugin:window|toggle_maximize', { label: 'logbrowser' }],
      ['plugin:window|close', { label: 'logbrowser' }],
    ]);
  });

  it('logs a refused command and does nothing else', async () => {
    invoke.mockRejectedValue('Command plugin:window|close not allowed by ACL');
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    view.render(<WindowControlsBar />);
    await act(async () => view.container.querySelector<HTMLButtonElement>('[aria-label="Close"]')!.click());
    expect(log).toHaveBeenCalledWith('plugin:window|close', 'Command plugin:window|close not allowed by ACL');
    log.mockRestore();
  });

  it('draws nothing outside the desktop program', () => {
    delete (window as { __VOSTRAL__?: unknown }).__VOSTRAL__;
    view.render(<WindowControlsBar />);
    expect(view.container.innerHTML).toBe('');
  });

  it('sits above everything in the top-right corner', () => {
    view.render(<WindowControlsBar />);
    const bar = view.container.firstElementChild as HTMLElement;
    expect(bar.style.position).toBe('fixed');
    expect(bar.style.zIndex).toBe('2147483647');
    expect(bar.style.height).toBe('32px');
    const close = view.container.querySelector<HTMLButtonElement>('[aria-label="Close"]')!;
    act(() => close.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
    expect(close.style.background).toMatch(/#c42b1c|rgb\(196, 43, 28\)/);
  });
});
