import { describe, expect, it } from 'vitest';
import { DEFAULT_KEYBINDINGS, type KeyBindingMap } from '../store/keyBindings';
import type { Channel, ChannelReadState } from '../model';
import { actionForKeyPress, channelForNavigation, type KeyPress } from './keyBindingActions';

function press(key: string, mods: Partial<Omit<KeyPress, 'key'>> = {}): KeyPress {
  return { key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, altGraph: false, ...mods };
}

describe('actionForKeyPress', () => {
  it.each([
    { name: 'Alt+ArrowDown', p: press('ArrowDown', { altKey: true }), expected: 'channel:next' },
    { name: 'Alt+ArrowUp', p: press('ArrowUp', { altKey: true }), expected: 'channel:prev' },
    { name: 'Alt+Shift+ArrowDown', p: press('ArrowDown', { altKey: true, shiftKey: true }), expected: 'channel:nextUnread' },
    { name: 'Ctrl+Alt+ArrowLeft', p: press('ArrowLeft', { ctrlKey: true, altKey: true }), expected: 'history:back' },
    { name: 'Meta counts as Ctrl', p: press('ArrowRight', { metaKey: true, altKey: true }), expected: 'history:forward' },
    { name: 'letter case ignored', p: press('D', { ctrlKey: true, altKey: true }), expected: 'nav:toggleLastServer' },
    { name: 'AltGraph ignored', p: press('ArrowDown', { altKey: true, altGraph: true }), expected: null },
    { name: 'unbound press', p: press('x'), expected: null },
  ])('$name', ({ p, expected }) => {
    expect(actionForKeyPress(p, DEFAULT_KEYBINDINGS)).toBe(expected);
  });

  it('an unbound action never runs and the first match in order wins', () => {
    const bindings: KeyBindingMap = {
      'channel:prev': null,
      'channel:next': { ctrl: true, alt: false, shift: false, key: 'j' },
      'channel:nextUnread': { ctrl: true, alt: false, shift: false, key: 'j' },
    };
    expect(actionForKeyPress(press('ArrowUp', { altKey: true }), bindings)).toBeNull();
    expect(actionForKeyPress(press('j', { ctrlKey: true }), bindings)).toBe('channel:next');
  });

  it.each([
    ['a', {}],
    ['A', { shiftKey: true }],
    ['Enter', {}],
    ['Backspace', {}],
    ['Tab', {}],
  ])('a stored binding of %s without Ctrl or Alt never takes the key', (key, modifiers) => {
    const plain = { ctrl: false, alt: false, shift: 'shiftKey' in modifiers, key };
    const bindings: KeyBindingMap = { ...DEFAULT_KEYBINDINGS, 'channel:next': plain };
    expect(actionForKeyPress(press(key, modifiers), bindings)).toBeNull();
  });
});

function text(id: string): Channel {
  return { id, name: id, type: 'text', groupId: 'g', position: 0 };
}
const voice: Channel = { id: 'v', name: 'v', type: 'voice', groupId: 'g', position: 0 };
const visible = [text('a'), voice, text('b'), text('c')];
const unread = (ids: string[]): Record<string, ChannelReadState> =>
  Object.fromEntries(ids.map((id) => [id, { unread: true, mentionCount: 0 }]));

describe('channelForNavigation', () => {
  it.each([
    { name: 'next moves on, skipping voice', action: 'channel:next', active: 'a', expected: 'b' },
    { name: 'next on the last wraps to the first', action: 'channel:next', active: 'c', expected: 'a' },
    { name: 'prev on the first wraps to the last', action: 'channel:prev', active: 'a', expected: 'c' },
    { name: 'prev moves back', action: 'channel:prev', active: 'c', expected: 'b' },
    { name: 'active not visible (collapsed group): first', action: 'channel:next', active: 'hidden', expected: 'a' },
    { name: 'no active channel: first', action: 'channel:prev', active: null, expected: 'a' },
  ] as const)('$name', ({ action, active, expected }) => {
    expect(channelForNavigation(action, visible, active, {}, () => false)?.id).toBe(expected);
  });

  it('selects nothing without visible text channels', () => {
    expect(channelForNavigation('channel:next', [voice], null, {}, () => false)).toBeNull();
  });

  it.each([
    { name: 'the next unread after the active one', active: 'a', unreadIds: ['a', 'c'], muted: [], expected: 'c' },
    { name: 'wraps round', active: 'b', unreadIds: ['a'], muted: [], expected: 'a' },
    { name: 'ends with the active one itself', active: 'b', unreadIds: ['b'], muted: [], expected: 'b' },
    { name: 'muted channels are skipped', active: 'a', unreadIds: ['b', 'c'], muted: ['b'], expected: 'c' },
    { name: 'from the first when the active one is not listed', active: 'x', unreadIds: ['a', 'c'], muted: [], expected: 'a' },
    { name: 'none unread: nothing', active: 'a', unreadIds: [], muted: [], expected: undefined },
    { name: 'only muted unread: nothing', active: 'a', unreadIds: ['b'], muted: ['b'], expected: undefined },
  ])('nextUnread: $name', ({ active, unreadIds, muted, expected }) => {
    const result = channelForNavigation('channel:nextUnread', visible, active, unread(unreadIds), (id) => muted.includes(id));
    expect(result?.id).toBe(expected);
  });
});
