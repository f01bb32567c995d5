import { describe, expect, it } from 'vitest';
import { DEFAULT_KEYBINDINGS, keyBindingFromEvent, type KeyBindingMap } from '../../foundation/store/keyBindings';
import type { KeyBinding } from '../../foundation/model';
import { bindingRefusal, conflictingAction, isModifierKey, NEEDS_CTRL_OR_ALT } from './keyBindingRules';

const b = (key: string, mods: Partial<Omit<KeyBinding, 'key'>> = {}): KeyBinding => ({
  ctrl: mods.ctrl ?? false,
  alt: mods.alt ?? false,
  shift: mods.shift ?? false,
  key,
});

describe('bindingRefusal', () => {
  it.each([
    ['a', b('a'), NEEDS_CTRL_OR_ALT],
    ['Shift + a', b('A', { shift: true }), NEEDS_CTRL_OR_ALT],
    ['Enter', b('Enter'), NEEDS_CTRL_OR_ALT],
    ['Backspace', b('Backspace'), NEEDS_CTRL_OR_ALT],
    ['Tab', b('Tab'), NEEDS_CTRL_OR_ALT],
    ['Shift + ArrowUp', b('ArrowUp', { shift: true }), NEEDS_CTRL_OR_ALT],
    ['Ctrl + k', b('k', { ctrl: true }), null],
    ['Alt + ArrowUp', b('ArrowUp', { alt: true }), null],
    ['Ctrl + Alt + Shift + F5', b('F5', { ctrl: true, alt: true, shift: true }), null],
    ['an over-long key name', b('x'.repeat(33), { ctrl: true }), 'That key cannot be used for a shortcut.'],
    ['an empty key name', b('', { alt: true }), 'That key cannot be used for a shortcut.'],
  ])('%s', (_name, binding, refusal) => {
    expect(bindingRefusal(binding)).toBe(refusal);
  });

  it('Meta counts as Ctrl, so Meta + k is accepted', () => {
    const binding = keyBindingFromEvent({ key: 'k', metaKey: true, ctrlKey: false, altKey: false, shiftKey: false });
    expect(bindingRefusal(binding)).toBeNull();
  });
});

describe('isModifierKey', () => {
  it.each([
    ['Control', true],
    ['Alt', true],
    ['Shift', true],
    ['Meta', true],
    ['a', false],
    ['AltGraph', false],
  ])('%s', (key, expected) => expect(isModifierKey(key)).toBe(expected));
});

describe('conflictingAction', () => {
  it.each([
    ['Alt + ArrowDown for Previous Channel collides with Next Channel', 'channel:prev', b('ArrowDown', { alt: true }), 'channel:next'],
    ['case does not matter: Ctrl + Alt + D', 'channel:prev', b('D', { ctrl: true, alt: true }), 'nav:toggleLastServer'],
    ['the action itself is not compared', 'channel:prev', b('ArrowUp', { alt: true }), null],
    ['a free binding', 'channel:prev', b('k', { ctrl: true }), null],
  ] as const)('%s', (_name, action, binding, expected) => {
    expect(conflictingAction(DEFAULT_KEYBINDINGS, action, binding)).toBe(expected);
  });

  it('unbound and missing actions collide with nothing; the first collision in list order wins', () => {
    const map: KeyBindingMap = {
      'channel:next': null,
      'history:back': b('k', { ctrl: true }),
      'history:forward': b('K', { ctrl: true }),
    };
    expect(conflictingAction(map, 'channel:prev', b('k', { ctrl: true }))).toBe('history:back');
    expect(conflictingAction(map, 'channel:prev', b('ArrowDown', { alt: true }))).toBeNull();
  });
});
