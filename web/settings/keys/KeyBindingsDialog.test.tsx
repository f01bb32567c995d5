import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { DEFAULT_KEYBINDINGS } from '../../foundation/store/keyBindings';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { NOT_CONTROLS, NOT_JSON, PLAIN_KEY_IN_FILE } from './controlsFile';
import { KeyBindingsDialog } from './KeyBindingsDialog';
import { NEEDS_CTRL_OR_ALT } from './keyBindingRules';

function press(key: string, mods: { ctrl?: boolean; alt?: boolean; shift?: boolean; meta?: boolean } = {}) {
  const event = new KeyboardEvent('keydown', {
    key,
    ctrlKey: mods.ctrl ?? false,
    altKey: mods.alt ?? false,
    shiftKey: mods.shift ?? false,
    metaKey: mods.meta ?? false,
    bubbles: true,
    cancelable: true,
  });
  act(() => {
    document.body.dispatchEvent(event);
  });
  return event;
}

function chips(): string[] {
  return [...document.querySelectorAll('[data-key-binding-chip]')].map((chip) => chip.textContent ?? '');
}

function rowButton(action: string, text: string): HTMLButtonElement {
  const row = document.querySelector(`[data-key-binding-row="${action}"]`)!;
  return [...row.querySelectorAll('button')].find((b) => b.textContent === text)!;
}

function button(text: string): HTMLButtonElement {
  return [...document.querySelectorAll('button')].find((b) => b.textContent === text)!;
}

async function importText(text: string) {
  const input = document.querySelector<HTMLInputElement>('[data-controls-file-input]')!;
  const file = new File([text], 'vostral-controls.json', { type: 'application/json' });
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  await act(async () => {
    input.dispatchEvent(new Event('change', { bubbles: true }));
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

describe('KeyBindingsDialog', () => {
  const view = useTestRoot();
  const setOpen = vi.fn();
  beforeEach(() => {
    useAppStore.getState().setKeyBindings({ ...DEFAULT_KEYBINDINGS });
    setOpen.mockReset();
  });
  afterEach(() => vi.restoreAllMocks());

  it('lists the actions in order; a modifier alone keeps the capture; a collision asks, and Overwrite unbinds the other action', () => {
    view.render(<KeyBindingsDialog open setOpen={setOpen} />);
    expect(chips()).toEqual(['Alt + ↑', 'Alt + ↓', 'Alt + Shift + ↓', 'Ctrl + Alt + ←', 'Ctrl + Alt + →', 'Ctrl + Alt + D']);
    act(() => rowButton('channel:prev', 'Change').click());
    const alone = press('Alt', { alt: true });
    expect(alone.defaultPrevented).toBe(true);
    expect(chips()[0]).toBe('Press keys… (Esc to cancel)');
    press('ArrowDown', { alt: true });
    expect(document.querySelector('[data-key-binding-conflict]')?.textContent).toContain('Alt + ↓ is already used by "Next Channel". Overwrite it?');
    expect(useAppStore.getState().keyBindings).toEqual(DEFAULT_KEYBINDINGS);
    act(() => button('Overwrite').click());
    expect(chips().slice(0, 2)).toEqual(['Alt + ↓', 'Unbound']);
    expect(document.querySelector('[data-key-binding-conflict]')).toBeNull();
  });

  it.each([
    ['a', {}],
    ['A', { shift: true }],
    ['Enter', {}],
    ['Backspace', {}],
    ['Tab', {}],
  ])('refuses %s without Ctrl or Alt and keeps capturing until a usable press', (key, mods) => {
    view.render(<KeyBindingsDialog open setOpen={setOpen} />);
    act(() => rowButton('history:back', 'Change').click());
    press(key, mods);
    expect(document.querySelector('[data-key-binding-refusal]')?.textContent).toBe(NEEDS_CTRL_OR_ALT);
    expect(chips()[3]).toBe('Press keys… (Esc to cancel)');
    expect(useAppStore.getState().keyBindings['history:back']).toEqual(DEFAULT_KEYBINDINGS['history:back']);
    press('k', { meta: true });
    expect(useAppStore.getState().keyBindings['history:back']).toEqual({ ctrl: true, alt: false, shift: false, key: 'k' });
    expect(chips()[3]).toBe('Ctrl + K');
    expect(document.querySelector('[data-key-binding-refusal]')).toBeNull();
  });

  it('Escape ends the capture without a change and does not close the sheet; Reset and Reset All restore defaults', () => {
    const outside = vi.fn();
    window.addEventListener('keydown', outside);
    view.render(<KeyBindingsDialog open setOpen={setOpen} />);
    act(() => rowButton('channel:next', 'Change').click());
    press('Escape');
    window.removeEventListener('keydown', outside);
    expect(outside).not.toHaveBeenCalled();
    expect(setOpen).not.toHaveBeenCalled();
    expect(chips()[1]).toBe('Alt + ↓');
    act(() => useAppStore.getState().setKeyBindings({ ...DEFAULT_KEYBINDINGS, 'channel:next': null, 'channel:prev': null }));
    act(() => rowButton('channel:next', 'Reset').click());
    expect(chips().slice(0, 2)).toEqual(['Unbound', 'Alt + ↓']);
    act(() => button('Reset All').click());
    expect(useAppStore.getState().keyBindings).toEqual(DEFAULT_KEYBINDINGS);
  });

  it('exports the bindings as vostral-controls.json', async () => {
    let blob: Blob | undefined;
    vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => {
      blob = b as Blob;
      return 'blob:controls';
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const clicked: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this.download);
    });
    useAppStore.getState().setKeyBindings({ ...DEFAULT_KEYBINDINGS, 'history:back': null });
    view.render(<KeyBindingsDialog open setOpen={setOpen} />);
    act(() => button('Export').click());
    expect(clicked).toEqual(['vostral-controls.json']);
    expect(blob?.type).toBe('application/json');
    expect(JSON.parse(await blob!.text())).toEqual({ ...DEFAULT_KEYBINDINGS, 'history:back': null });
  });

  it.each([
    ['not JSON', 'nope', NOT_JSON],
    ['a missing action', JSON.stringify({ ...DEFAULT_KEYBINDINGS, 'history:forward': undefined }), NOT_CONTROLS],
    ['a plain key', JSON.stringify({ ...DEFAULT_KEYBINDINGS, 'channel:prev': { ctrl: false, alt: false, shift: false, key: 'Enter' } }), PLAIN_KEY_IN_FILE],
  ])('an import of %s shows its error and changes nothing; closing clears it', async (_name, text, error) => {
    view.render(<KeyBindingsDialog open setOpen={setOpen} />);
    await importText(text);
    expect(document.querySelector('[data-controls-import-error]')?.textContent).toBe(error);
    expect(useAppStore.getState().keyBindings).toEqual(DEFAULT_KEYBINDINGS);
    view.render(<KeyBindingsDialog open={false} setOpen={setOpen} />);
    view.render(<KeyBindingsDialog open setOpen={setOpen} />);
    expect(document.querySelector('[data-controls-import-error]')).toBeNull();
  });

  it('an import stores only the known actions and fields', async () => {
    view.render(<KeyBindingsDialog open setOpen={setOpen} />);
    await importText(
      JSON.stringify({ ...DEFAULT_KEYBINDINGS, 'channel:next': null, 'channel:prev': { ctrl: true, alt: false, shift: false, key: 'j', extra: 'x'.repeat(1000) }, junk: 1 }),
    );
    expect(document.querySelector('[data-controls-import-error]')).toBeNull();
    expect(useAppStore.getState().keyBindings).toEqual({ ...DEFAULT_KEYBINDINGS, 'channel:next': null, 'channel:prev': { ctrl: true, alt: false, shift: false, key: 'j' } });
    expect(localStorage.getItem('key-bindings')).not.toMatch(/junk|extra/);
    expect(chips().slice(0, 2)).toEqual(['Ctrl + J', 'Unbound']);
  });
});
