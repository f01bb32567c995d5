import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { shouldShowWindowControls, WindowControlsBar } from './WindowControlsBar';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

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
  let container: HTMLDivElement;
  let root: Root;
  const invoke = vi.fn();

  beforeEach(() => {
    container = document.createElement('div');
    document.body.appendChild(container);
    root = createRoot(container);
    invoke.mockReset();
    Object.defineProperty(window, '__VOSTRAL__', {
      value: { invoke, windowLabel: 'logbrowser' },
      configurable: true,
    });
  });

  afterEach(() => {
    act(() => root.unmount());
    container.remove();
    delete (window as { __VOSTRAL__?: unknown }).__VOSTRAL__;
  });

  it('sends each control to the window the page runs in', async () => {
    invoke.mockResolvedValue(null);
    act(() => root.render(<WindowControlsBar />));
    const labels = [...container.querySelectorAll('button')].map((b) => b.getAttribute('aria-label'));
    expect(labels).toEqual(['Minimize', 'Maximize', 'Close']);
    for (const button of container.querySelectorAll('button')) act(() => button.click());
    expect(invoke.mock.calls).toEqual([
      ['plugin:window|minimize', { label: 'logbrowser' }],
      ['plugin:window|toggle_maximize', { label: 'logbrowser' }],
      ['plugin:window|close', { label: 'logbrowser' }],
    ]);
  });

  it('logs a refused command and does nothing else', async () => {
    invoke.mockRejectedValue('Command plugin:window|close not allowed by ACL');
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    act(() => root.render(<WindowControlsBar />));
    await act(async () => container.querySelector<HTMLButtonElement>('[aria-label="Close"]')!.click());
    expect(log).toHaveBeenCalledWith('plugin:window|close', 'Command plugin:window|close not allowed by ACL');
    log.mockRestore();
  });

  it('draws nothing outside the desktop program', () => {
    delete (window as { __VOSTRAL__?: unknown }).__VOSTRAL__;
    act(() => root.render(<WindowControlsBar />));
    expect(container.innerHTML).toBe('');
  });

  it('sits above everything in the top-right corner', () => {
    act(() => root.render(<WindowControlsBar />));
    const bar = container.firstElementChild as HTMLElement;
    expect(bar.style.position).toBe('fixed');
    expect(bar.style.zIndex).toBe('2147483647');
    expect(bar.style.height).toBe('32px');
    const close = container.querySelector<HTMLButtonElement>('[aria-label="Close"]')!;
    act(() => close.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
    expect(close.style.background).toMatch(/#c42b1c|rgb\(196, 43, 28\)/);
  });
});
