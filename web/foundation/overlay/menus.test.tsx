import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../store/appStore';
import { useTestRoot } from '../testing/testRoot';
import { ContextMenu, ContextMenuArea } from './ContextMenu';
import { DropdownMenu } from './DropdownMenu';
import { LAYER_BASE_Z_INDEX } from './layerStack';
import type { MenuOption } from './MenuOption';

function menus(): HTMLElement[] {
  return Array.from(document.body.querySelectorAll<HTMLElement>('[role="menu"]'));
}

function menuWith(label: string): HTMLElement | undefined {
  return menus().find((menu) => menu.textContent?.includes(label));
}

function rowOf(label: string): HTMLElement {
  const row = Array.from(document.body.querySelectorAll<HTMLElement>('[role="menuitem"]')).find(
    (item) => item.textContent === label,
  );
  if (!row) throw new Error(`no row ${label}`);
  return row;
}

function click(target: EventTarget) {
  act(() => {
    target.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  });
}

function rightClick(target: EventTarget, x = 20, y = 30) {
  act(() => {
    target.dispatchEvent(
      new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: x, clientY: y }),
    );
  });
}

function pressEscape() {
  act(() => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
  });
}

/** Lets the zero-delay timer that attaches a menu's click listener run. */
async function nextTick() {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

const contextOptions: MenuOption[] = [
  { label: 'Copy', onPress: () => undefined },
  { label: 'Delete', onPress: () => undefined, destructive: true },
];

function Dropdown({ options }: { options: MenuOption[] }) {
  return (
    <DropdownMenu
      options={options}
      trigger={({ toggle, isOpen }) => (
        <button id="trigger" onClick={toggle}>
          {isOpen ? 'open' : 'closed'}
        </button>
      )}
    />
  );
}

describe('menus', () => {
  beforeEach(() => {
    useAppStore.getState().setMotionPreference('snappy');
  });

  afterEach(() => {
    vi.restoreAllMocks();
    useAppStore.getState().setMotionPreference('smooth');
  });

  const view = useTestRoot();

  function trigger(): HTMLButtonElement {
    return view.container.querySelector<HTMLButtonElement>('#trigger')!;
  }

  describe('ContextMenuArea', () => {
    beforeEach(() => {
      view.render(
        <ContextMenuArea options={contextOptions}>
          <span id="target">message</span>
        </ContextMenuArea>,
      );
    });

    it('does not affect layout', () => {
      expect((view.container.firstElementChild as HTMLElement).style.display).toBe('contents');
    });

    it('opens a menu at the pointer and suppresses the browser menu', () => {
      const event = new MouseEvent('contextmenu', {
        bubbles: true,
        cancelable: true,
        clientX: 40,
        clientY: 50,
      });
      act(() => {
        view.container.querySelector('#target')!.dispatchEvent(event);
      });
      expect(event.defaultPrevented).toBe(true);
      const menu = menuWith('Copy')!;
      expect(menu.parentElement).toBe(document.body);
      expect(menu.style.left).toBe('40px');
      expect(menu.style.top).toBe('50px');
      expect(Number(menu.style.zIndex)).toBeGreaterThan(LAYER_BASE_Z_INDEX);
    });

    it('a click right after opening does not close it; the next click outside does', async () => {
      rightClick(view.container.querySelector('#target')!);
      click(document.body);
      expect(menuWith('Copy')).toBeDefined();
      await nextTick();
      click(document.body);
      expect(menuWith('Copy')).toBeUndefined();
    });

    it('a click inside the menu does not close it by itself', async () => {
      rightClick(view.container.querySelector('#target')!);
      await nextTick();
      click(menuWith('Copy')!);
      expect(menuWith('Copy')).toBeDefined();
    });

    it('Escape closes it', () => {
      rightClick(view.container.querySelector('#target')!);
      pressEscape();
      expect(menuWith('Copy')).toBeUndefined();
    });

    it('a right-click outside any area closes it', () => {
      rightClick(view.container.querySelector('#target')!);
      rightClick(document.body);
      expect(menuWith('Copy')).toBeUndefined();
    });

    it('a row click runs the option and closes the menu', async () => {
      const onPress = vi.fn();
      view.render(
        <ContextMenuArea options={[{ label: 'Pin', onPress }]}>
          <span id="target">message</span>
        </ContextMenuArea>,
      );
      rightClick(view.container.querySelector('#target')!);
      await nextTick();
      click(rowOf('Pin'));
      expect(onPress).toHaveBeenCalledTimes(1);
      expect(menuWith('Pin')).toBeUndefined();
    });
  });

  it('a context menu near the right edge is moved left', () => {
    view.render(
      <ContextMenu pos={{ x: window.innerWidth - 10, y: 10 }} options={contextOptions} onClose={() => undefined} />,
    );
    expect(menuWith('Copy')!.style.left).toBe(`${window.innerWidth - 184}px`);
  });

  it('destructive rows are red', () => {
    view.render(<ContextMenu pos={{ x: 10, y: 10 }} options={contextOptions} onClose={() => undefined} />);
    expect(rowOf('Delete').style.color).toContain('--red10');
    expect(rowOf('Copy').style.color).toContain('--color');
  });

  describe('DropdownMenu', () => {
    const options: MenuOption[] = [
      { label: 'Invite', onPress: () => undefined },
      { label: 'Settings', onPress: () => undefined, minRole: 'admin' },
    ];

    function renderBesideContextArea() {
      view.render(
        <>
          <ContextMenuArea options={contextOptions}>
            <span id="target">message</span>
          </ContextMenuArea>
          <Dropdown options={options} />
        </>,
      );
    }

    it('the click that opens it does not close it; the next click outside does', async () => {
      view.render(<Dropdown options={options} />);
      click(trigger());
      expect(trigger().textContent).toBe('open');
      // Still the same moment as the opening click: the window listener is not attached yet.
      click(document.body);
      expect(trigger().textContent).toBe('open');
      await nextTick();
      expect(menuWith('Invite')).toBeDefined();
      click(document.body);
      expect(trigger().textContent).toBe('closed');
      expect(menuWith('Invite')).toBeUndefined();
    });

    it('toggle closes an open menu', async () => {
      view.render(<Dropdown options={options} />);
      click(trigger());
      await nextTick();
      click(trigger());
      expect(trigger().textContent).toBe('closed');
    });

    it('Escape closes it', () => {
      view.render(<Dropdown options={options} />);
      click(trigger());
      pressEscape();
      expect(trigger().textContent).toBe('closed');
    });

    it('shows only the options the viewer may see', () => {
      view.render(<Dropdown options={options} />);
      click(trigger());
      expect(menuWith('Invite')!.textContent).toBe('Invite');
    });

    it('opens upward above a trigger near the bottom', () => {
      const five = ['a', 'b', 'c', 'd', 'e'].map((label) => ({ label, onPress: () => undefined }));
      vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({
        left: 30,
        bottom: window.innerHeight - 40,
      } as DOMRect);
      view.render(<Dropdown options={five} />);
      click(trigger());
      const menu = menuWith('a')!;
      expect(menu.style.top).toBe(`${window.innerHeight - 188}px`);
      expect(menu.style.left).toBe('30px');
      expect(Number(menu.style.zIndex)).toBeGreaterThan(LAYER_BASE_Z_INDEX);
    });

    it('opening it while a context menu is open closes the context menu', () => {
      renderBesideContextArea();
      rightClick(view.container.querySelector('#target')!);
      expect(menuWith('Copy')).toBeDefined();
      click(trigger());
      expect(menuWith('Copy')).toBeUndefined();
      expect(menuWith('Invite')).toBeDefined();
    });

    it('opening a context menu closes an open drop-down', () => {
      renderBesideContextArea();
      click(trigger());
      rightClick(view.container.querySelector('#target')!);
      expect(trigger().textContent).toBe('closed');
      expect(menuWith('Copy')).toBeDefined();
    });

    it('with motion "snappy" it is removed at once on close', () => {
      view.render(<Dropdown options={options} />);
      click(trigger());
      expect(menuWith('Invite')).toBeDefined();
      pressEscape();
      expect(menuWith('Invite')).toBeUndefined();
    });

    it('with motion "smooth" it leaves where it was over the pop-out time', () => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
      try {
        act(() => useAppStore.getState().setMotionPreference('smooth'));
        view.render(<Dropdown options={options} />);
        click(trigger());
        pressEscape();
        const leaving = menuWith('Invite')!;
        expect(leaving.style.opacity).toBe('0');
        expect(leaving.style.transition).toContain('100ms');
        act(() => vi.advanceTimersByTime(99));
        expect(menuWith('Invite')).toBeDefined();
        act(() => vi.advanceTimersByTime(1));
        expect(menuWith('Invite')).toBeUndefined();
      } finally {
        vi.useRealTimers();
      }
    });

    it('a row click runs the option and closes the menu', () => {
      const onPress = vi.fn();
      view.render(<Dropdown options={[{ label: 'Leave', onPress }]} />);
      click(trigger());
      click(rowOf('Leave'));
      expect(onPress).toHaveBeenCalledTimes(1);
      expect(trigger().textContent).toBe('closed');
    });
  });
});
