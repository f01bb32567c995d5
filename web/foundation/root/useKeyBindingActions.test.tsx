import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useDialogStore } from '../store/dialogStore';
import type { Channel } from '../model';
import { useTestRoot } from '../testing/testRoot';
import { resetStore } from '../testing/rootTestKit';
import { useKeyBindingActions, type KeyBindingTargets } from './useKeyBindingActions';

const text = (id: string): Channel => ({ id, name: id, type: 'text', groupId: 'g', position: 0 });

function targets(overrides: Partial<KeyBindingTargets> = {}): KeyBindingTargets {
  return {
    visibleChannels: [text('a'), text('b')],
    activeChannelId: 'b',
    readState: {},
    isMuted: () => false,
    selectChannel: vi.fn(),
    goBack: vi.fn(),
    goForward: vi.fn(),
    toggleLastServer: vi.fn(),
    ...overrides,
  };
}

function Shortcuts({ t }: { t: KeyBindingTargets }) {
  useKeyBindingActions(t);
  return null;
}

function press(key: string, init: KeyboardEventInit = {}, altGraph = false): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  Object.defineProperty(event, 'getModifierState', { value: (name: string) => name === 'AltGraph' && altGraph });
  act(() => {
    window.dispatchEvent(event);
  });
  return event;
}

beforeEach(() => {
  resetStore();
  useDialogStore.setState({ showKeyConfig: false });
});

describe('useKeyBindingActions', () => {
  const view = useTestRoot();

  it('runs the bound action and suppresses the default', () => {
    const t = targets();
    view.render(<Shortcuts t={t} />);
    const event = press('ArrowDown', { altKey: true });
    expect(t.selectChannel).toHaveBeenCalledExactlyOnceWith(text('a'));
    expect(event.defaultPrevented).toBe(true);
  });

  it.each([
    { name: 'history:back', key: 'ArrowLeft', target: 'goBack' },
    { name: 'history:forward', key: 'ArrowRight', target: 'goForward' },
    { name: 'nav:toggleLastServer', key: 'd', target: 'toggleLastServer' },
  ] as const)('$name', ({ key, target }) => {
    const t = targets();
    view.render(<Shortcuts t={t} />);
    press(key, { ctrlKey: true, altKey: true });
    expect(t[target]).toHaveBeenCalledTimes(1);
  });

  it('ignores a press with AltGraph held', () => {
    const t = targets();
    view.render(<Shortcuts t={t} />);
    const event = press('ArrowDown', { altKey: true }, true);
    expect(t.selectChannel).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(false);
  });

  it('leaves an unbound press alone', () => {
    const t = targets();
    view.render(<Shortcuts t={t} />);
    expect(press('x').defaultPrevented).toBe(false);
  });

  it('runs nothing while the key-binding editor is open, and again once it closes', () => {
    const t = targets();
    useDialogStore.setState({ showKeyConfig: true });
    view.render(<Shortcuts t={t} />);
    press('ArrowLeft', { ctrlKey: true, altKey: true });
    expect(t.goBack).not.toHaveBeenCalled();

    act(() => useDialogStore.setState({ showKeyConfig: false }));
    press('ArrowLeft', { ctrlKey: true, altKey: true });
    expect(t.goBack).toHaveBeenCalledTimes(1);
  });

  it('nextUnread with nothing unread selects nothing', () => {
    const t = targets();
    view.render(<Shortcuts t={t} />);
    press('ArrowDown', { altKey: true, shiftKey: true });
    expect(t.selectChannel).not.toHaveBeenCalled();
  });
});
