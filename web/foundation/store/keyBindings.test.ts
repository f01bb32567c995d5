// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import {
  DEFAULT_KEYBINDINGS,
  KEY_BINDING_ACTIONS,
  formatKeyBinding,
  keyBindingFromEvent,
  keyBindingsEqual,
} from './keyBindings';
import type { KeyBinding } from '../model';

const kb = (key: string, mods: Partial<Omit<KeyBinding, 'key'>> = {}): KeyBinding => ({
  ctrl: false,
  alt: false,
  shift: false,
  ...mods,
  key,
});

describe('KEY_BINDING_ACTIONS and defaults', () => {
  it('lists the six actions in editor order with their labels', () => {
    expect(KEY_BINDING_ACTIONS.map((a) => [a.action, a.label])).toEqual([
      ['channel:prev', 'Previous Channel'],
      ['channel:next', 'Next Channel'],
      ['channel:nextUnread', 'Next Unread Channel'],
      ['history:back', 'Navigate Back'],
      ['history:forward', 'Navigate Forward'],
      ['nav:toggleLastServer', 'Toggle DMs / Last Server'],
    ]);
  });

  it.each([
    ['channel:prev', 'Alt + ↑'],
    ['channel:next', 'Alt + ↓'],
    ['channel:nextUnread', 'Alt + Shift + ↓'],
    ['history:back', 'Ctrl + Alt + ←'],
    ['history:forward', 'Ctrl + Alt + →'],
    ['nav:toggleLastServer', 'Ctrl + Alt + D'],
  ] as const)('default for %s is %s', (action, shown) => {
    expect(formatKeyBinding(DEFAULT_KEYBINDINGS[action])).toBe(shown);
  });
});

describe('formatKeyBinding', () => {
  it.each<[string, KeyBinding | null | undefined, string]>([
    ['null', null, 'Unbound'],
    ['undefined', undefined, 'Unbound'],
    ['Shift + space', kb(' ', { shift: true }), 'Shift + Space'],
    ['Ctrl + Alt + lower-case letter', kb('d', { ctrl: true, alt: true }), 'Ctrl + Alt + D'],
    ['modifier order is fixed', kb('x', { shift: true, alt: true, ctrl: true }), 'Ctrl + Alt + Shift + X'],
    ['ArrowUp', kb('ArrowUp'), '↑'],
    ['ArrowDown', kb('ArrowDown'), '↓'],
    ['ArrowLeft', kb('ArrowLeft'), '←'],
    ['ArrowRight', kb('ArrowRight'), '→'],
    ['Escape', kb('Escape', { ctrl: true }), 'Ctrl + Esc'],
    ['digit', kb('1', { alt: true }), 'Alt + 1'],
    ['longer name kept as is', kb('PageDown'), 'PageDown'],
    ['function key kept as is', kb('F5', { shift: true }), 'Shift + F5'],
  ])('%s', (_name, binding, shown) => {
    expect(formatKeyBinding(binding)).toBe(shown);
  });
});

describe('keyBindingFromEvent', () => {
  const event = (init: KeyboardEventInit) => new KeyboardEvent('keydown', init);

  it.each<[string, KeyboardEventInit, KeyBinding]>([
    ['Ctrl', { key: 'd', ctrlKey: true }, kb('d', { ctrl: true })],
    ['Meta counts as Ctrl', { key: 'd', metaKey: true }, kb('d', { ctrl: true })],
    ['Alt + Shift', { key: 'ArrowDown', altKey: true, shiftKey: true }, kb('ArrowDown', { alt: true, shift: true })],
    ['key name unchanged', { key: 'D', shiftKey: true }, kb('D', { shift: true })],
  ])('%s', (_name, init, expected) => {
    expect(keyBindingFromEvent(event(init))).toEqual(expected);
  });
});

describe('keyBindingsEqual', () => {
  it.each<[string, KeyBinding | null | undefined, KeyBinding | null | undefined, boolean]>([
    ['same binding', kb('d', { ctrl: true }), kb('d', { ctrl: true }), true],
    ['"D" and "d" are the same key', kb('D', { alt: true }), kb('d', { alt: true }), true],
    ['different key', kb('d'), kb('e'), false],
    ['ctrl differs', kb('d', { ctrl: true }), kb('d'), false],
    ['alt differs', kb('d', { alt: true }), kb('d'), false],
    ['shift differs', kb('d', { shift: true }), kb('d'), false],
    ['both null', null, null, true],
    ['both undefined', undefined, undefined, true],
    ['null and undefined', null, undefined, false],
    ['one absent', kb('d'), null, false],
    ['other absent', undefined, kb('d'), false],
  ])('%s', (_name, a, b, equal) => {
    expect(keyBindingsEqual(a, b)).toBe(equal);
  });
});
