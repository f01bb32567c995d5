import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../testing/testRoot';
import { RouteSwitch } from './RouteSwitch';

vi.mock('../identity/IdentityGate', () => ({
  IdentityGate: ({ children }: { children?: ReactNode }) => <div data-testid="gate">{children}</div>,
}));
vi.mock('./AppRoot', () => ({ AppRoot: () => <div data-testid="chat" /> }));

function setWindow(label: string | null, search: string) {
  if (label === null) delete window.__VOSTRAL__;
  else window.__VOSTRAL__ = { invoke: async () => null, windowLabel: label };
  window.history.replaceState(null, '', `/${search}`);
}

beforeEach(() => setWindow(null, ''));
afterEach(() => setWindow(null, ''));

describe('RouteSwitch', () => {
  const view = useTestRoot();

  it.each([
    { name: 'the "logbrowser" window', label: 'logbrowser', search: '', expected: 'log-browser' },
    { name: 'view=log-browser in the query', label: 'main', search: '?view=log-browser', expected: 'log-browser' },
    { name: 'the main window', label: 'main', search: '', expected: 'chat' },
    { name: 'outside the desktop program', label: null, search: '', expected: 'chat' },
  ])('$name', ({ label, search, expected }) => {
    setWindow(label, search);
    view.render(<RouteSwitch />);
    const gate = view.container.querySelector('[data-testid="gate"]');
    expect(gate).not.toBeNull();
    const logBrowser = gate!.querySelector('[data-region="log-browser"]');
    const chat = gate!.querySelector('[data-testid="chat"]');
    expect(logBrowser !== null).toBe(expected === 'log-browser');
    expect(chat !== null).toBe(expected === 'chat');
    if (logBrowser) expect(logBrowser.childElementCount).toBe(0);
  });
});
