import { act, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContextMenu } from './ContextMenu';
import { Dialog } from './Dialog';
import { useTestRoot } from '../testing/testRoot';
import { ModalSheet } from './ModalSheet';

const SHEET_HEIGHT = 400;

function sheet(): HTMLElement | null {
  return document.body.querySelector<HTMLElement>('[role="dialog"][aria-label="Settings"]');
}

function pointer(target: EventTarget, type: string, clientY: number, button = 0) {
  act(() => {
    target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, button, clientY }));
  });
}

/** Presses at y = 100 on `from`, moves the pointer to each of `path`, and lets go at the last. */
function drag(from: Element, path: number[]) {
  pointer(from, 'pointerdown', 100);
  for (const y of path) pointer(window, 'pointermove', y);
  pointer(window, 'pointerup', path[path.length - 1] ?? 100);
}

function pressEscape() {
  act(() => {
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  });
}

describe('ModalSheet', () => {
  beforeEach(() => {
    // The test document lays nothing out; the sheet is as high as a 40 % sheet of an 1000 px window.
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(SHEET_HEIGHT);
  });
  afterEach(() => vi.restoreAllMocks());

  const view = useTestRoot();

  function Sheet({ onDismiss }: { onDismiss: () => void }) {
    return (
      <ModalSheet open onDismiss={onDismiss} height={0.4} label="Settings">
        <button type="button">Save</button>
      </ModalSheet>
    );
  }

  it('follows the pointer down from its grab strip, never above where it rests', () => {
    view.render(<Sheet onDismiss={() => undefined} />);
    const handle = sheet()!.querySelector('[data-sheet-handle]')!;
    pointer(handle, 'pointerdown', 100);
    pointer(window, 'pointermove', 160);
    expect(sheet()!.style.transform).toBe('translateY(60px)');
    expect(sheet()!.style.transition).toBe('none');
    pointer(window, 'pointermove', 40);
    expect(sheet()!.style.transform).toBe('none');
  });

  it.each([
    { what: 'a quarter of its height or more', path: [150, 200], dismissed: true },
    { what: 'less than a quarter of its height', path: [150, 199], dismissed: false },
    { what: 'down and back up', path: [400, 110], dismissed: false },
  ])('let go after a drag of $what, it closes: $dismissed', ({ path, dismissed }) => {
    const onDismiss = vi.fn();
    view.render(<Sheet onDismiss={onDismiss} />);
    drag(sheet()!.querySelector('[data-sheet-handle]')!, path);
    expect(onDismiss).toHaveBeenCalledTimes(dismissed ? 1 : 0);
    // Short of closing, it springs back to where it rests.
    expect(sheet()!.style.transform).toBe('none');
    expect(sheet()!.style.transition).toMatch(/^transform \d+ms/);
  });

  it('is dragged by its own background too, but not by the controls in it', () => {
    const onDismiss = vi.fn();
    view.render(<Sheet onDismiss={onDismiss} />);
    drag(sheet()!.querySelector('button')!, [300]);
    expect(onDismiss).not.toHaveBeenCalled();
    drag(sheet()!, [300]);
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it('a secondary button does not drag it', () => {
    const onDismiss = vi.fn();
    view.render(<Sheet onDismiss={onDismiss} />);
    const handle = sheet()!.querySelector('[data-sheet-handle]')!;
    pointer(handle, 'pointerdown', 100, 2);
    pointer(window, 'pointermove', 300);
    pointer(window, 'pointerup', 300);
    expect(onDismiss).not.toHaveBeenCalled();
  });
});

describe('a sheet under other layers', () => {
  const view = useTestRoot();

  function SheetWith({ over, onDismiss }: { over: 'dialog' | 'menu'; onDismiss: () => void }) {
    const [dialogOpen, setDialogOpen] = useState(true);
    const [menuOpen, setMenuOpen] = useState(true);
    return (
      <ModalSheet open onDismiss={onDismiss} height={0.75} label="Settings">
        {over === 'dialog' && <Dialog open={dialogOpen} onClose={() => setDialogOpen(false)} title="Sync via QR" />}
        {over === 'menu' && menuOpen && (
          <ContextMenu pos={{ x: 10, y: 10 }} options={[{ label: 'Copy', onPress: () => undefined }]} onClose={() => setMenuOpen(false)} />
        )}
      </ModalSheet>
    );
  }

  const zIndexOf = (element: Element | null) => Number((element as HTMLElement | null)?.style.zIndex);

  it('a dialog opened from the sheet lies above it, and Escape closes neither', () => {
    const onDismiss = vi.fn();
    view.render(<SheetWith over="dialog" onDismiss={onDismiss} />);
    const dialogLayer = document.body.querySelector('[role="dialog"]:not([aria-label])')!.parentElement;
    expect(zIndexOf(dialogLayer)).toBeGreaterThan(zIndexOf(sheet()!.parentElement));
    pressEscape();
    expect(onDismiss).not.toHaveBeenCalled();
    expect(document.body.querySelector('[role="dialog"]:not([aria-label])')).not.toBeNull();
  });

  it('a menu opened over the sheet lies above it; Escape closes the menu, the next one the sheet', () => {
    const onDismiss = vi.fn();
    view.render(<SheetWith over="menu" onDismiss={onDismiss} />);
    expect(zIndexOf(document.body.querySelector('[role="menu"]'))).toBeGreaterThan(zIndexOf(sheet()!.parentElement));
    pressEscape();
    expect(document.body.querySelector('[role="menu"]')).toBeNull();
    expect(onDismiss).not.toHaveBeenCalled();
    pressEscape();
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });
});
