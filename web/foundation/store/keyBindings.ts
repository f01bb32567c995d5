import type { KeyBinding } from '../model';

/** Bindable actions in the order the key-binding editor lists them. */
export const KEY_BINDING_ACTIONS = [
  { action: 'channel:prev', label: 'Previous Channel' },
  { action: 'channel:next', label: 'Next Channel' },
  { action: 'channel:nextUnread', label: 'Next Unread Channel' },
  { action: 'history:back', label: 'Navigate Back' },
  { action: 'history:forward', label: 'Navigate Forward' },
  { action: 'nav:toggleLastServer', label: 'Toggle DMs / Last Server' },
] as const;

export type KeyBindingAction = (typeof KEY_BINDING_ACTIONS)[number]['action'];

/** A missing or null entry means the action is unbound. */
export type KeyBindingMap = Partial<Record<KeyBindingAction, KeyBinding | null>>;

function bind(key: string, mods: { ctrl?: boolean; alt?: boolean; shift?: boolean }): KeyBinding {
  return { ctrl: mods.ctrl ?? false, alt: mods.alt ?? false, shift: mods.shift ?? false, key };
}

export const DEFAULT_KEYBINDINGS: Record<KeyBindingAction, KeyBinding> = {
  'channel:prev': bind('ArrowUp', { alt: true }),
  'channel:next': bind('ArrowDown', { alt: true }),
  'channel:nextUnread': bind('ArrowDown', { alt: true, shift: true }),
  'history:back': bind('ArrowLeft', { ctrl: true, alt: true }),
  'history:forward': bind('ArrowRight', { ctrl: true, alt: true }),
  'nav:toggleLastServer': bind('d', { ctrl: true, alt: true }),
};

const KEY_NAMES: Readonly<Record<string, string>> = {
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
  ' ': 'Space',
  Escape: 'Esc',
};

function displayKey(key: string): string {
  const named = KEY_NAMES[key];
  if (named !== undefined) return named;
  return key.length === 1 ? key.toUpperCase() : key;
}

export function formatKeyBinding(binding: KeyBinding | null | undefined): string {
  if (!binding) return 'Unbound';
  const parts: string[] = [];
  if (binding.ctrl) parts.push('Ctrl');
  if (binding.alt) parts.push('Alt');
  if (binding.shift) parts.push('Shift');
  parts.push(displayKey(binding.key));
  return parts.join(' + ');
}

type KeyEventLike = Pick<KeyboardEvent, 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey' | 'key'>;

/** Meta counts as Ctrl so one binding works on both keyboard layouts. */
export function keyBindingFromEvent(event: KeyEventLike): KeyBinding {
  return {
    ctrl: event.ctrlKey || event.metaKey,
    alt: event.altKey,
    shift: event.shiftKey,
    key: event.key,
  };
}

/** Key names compare without case, so a binding still fires when Shift or Caps Lock changes the letter. */
export function keyBindingsEqual(
  a: KeyBinding | null | undefined,
  b: KeyBinding | null | undefined,
): boolean {
  if (!a || !b) return a === b;
  return (
    a.ctrl === b.ctrl &&
    a.alt === b.alt &&
    a.shift === b.shift &&
    a.key.toLowerCase() === b.key.toLowerCase()
  );
}
