// What the key-binding editor accepts as a shortcut. The window's shortcut handler takes a bound
// press away from every view, the message inputs included, so a key that types something on its
// own (a letter, Enter, Backspace, Tab, with or without Shift) must never become a shortcut.

import {
  KEY_BINDING_ACTIONS,
  keyBindingsEqual,
  type KeyBindingAction,
  type KeyBindingMap,
} from '../../foundation/store/keyBindings';
import type { KeyBinding } from '../../foundation/model';

/** Pressed alone, these are never recorded: the capture waits for the key they go with. */
export const MODIFIER_KEYS: readonly string[] = ['Control', 'Alt', 'Shift', 'Meta'];

/** Longer than any key name a browser reports. */
export const MAX_KEY_NAME_LENGTH = 32;

export const NEEDS_CTRL_OR_ALT = 'A shortcut needs Ctrl or Alt, so the key can still be typed.';

export function isModifierKey(key: string): boolean {
  return MODIFIER_KEYS.includes(key);
}

/** Why the binding cannot be a shortcut, or null when it can. */
export function bindingRefusal(binding: KeyBinding): string | null {
  if (!binding.ctrl && !binding.alt) return NEEDS_CTRL_OR_ALT;
  if (binding.key === '' || binding.key.length > MAX_KEY_NAME_LENGTH || isModifierKey(binding.key)) {
    return 'That key cannot be used for a shortcut.';
  }
  return null;
}

/** The first other action, in the editor's order, already bound to the same keys. */
export function conflictingAction(
  bindings: KeyBindingMap,
  action: KeyBindingAction,
  binding: KeyBinding,
): KeyBindingAction | null {
  for (const entry of KEY_BINDING_ACTIONS) {
    if (entry.action === action) continue;
    if (keyBindingsEqual(bindings[entry.action], binding)) return entry.action;
  }
  return null;
}

export function actionLabel(action: KeyBindingAction): string {
  return KEY_BINDING_ACTIONS.find((entry) => entry.action === action)?.label ?? action;
}
