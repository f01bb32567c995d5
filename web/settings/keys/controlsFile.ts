// The controls file: the key bindings saved as JSON and read back. A file read back is rebuilt
// from the known actions and fields only, so nothing else it holds reaches the stored settings.

import { KEY_BINDING_ACTIONS, type KeyBindingAction, type KeyBindingMap } from '../../foundation/store/keyBindings';
import type { KeyBinding } from '../../foundation/model';
import { bindingRefusal, MAX_KEY_NAME_LENGTH } from './keyBindingRules';

export const CONTROLS_FILE_NAME = 'vostral-controls.json';
export const NOT_JSON = 'That file is not valid JSON.';
export const NOT_CONTROLS = 'That file is not a valid controls.json.';
export const PLAIN_KEY_IN_FILE = 'That file binds a key without Ctrl or Alt, which could then no longer be typed.';

/** Files far larger than any controls file are not read at all. */
export const MAX_CONTROLS_FILE_CHARS = 64 * 1024;

export type ControlsImport = { ok: true; bindings: KeyBindingMap } | { ok: false; error: string };

export function controlsFileText(bindings: KeyBindingMap): string {
  return JSON.stringify(bindings, null, 2);
}

function hasOwn(value: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(value, key);
}

/** A well-formed binding as a fresh record with only its four fields; undefined when malformed. */
function readBinding(value: unknown): KeyBinding | null | undefined {
  if (value === null) return null;
  if (typeof value !== 'object' || Array.isArray(value)) return undefined;
  const record = value as Record<string, unknown>;
  const { ctrl, alt, shift, key } = record;
  if (typeof ctrl !== 'boolean' || typeof alt !== 'boolean' || typeof shift !== 'boolean') return undefined;
  if (typeof key !== 'string' || key === '' || key.length > MAX_KEY_NAME_LENGTH) return undefined;
  return { ctrl, alt, shift, key };
}

export function parseControlsFile(text: string): ControlsImport {
  if (text.length > MAX_CONTROLS_FILE_CHARS) return { ok: false, error: NOT_CONTROLS };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ok: false, error: NOT_JSON };
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return { ok: false, error: NOT_CONTROLS };
  const source = parsed as Record<string, unknown>;
  const bindings: Partial<Record<KeyBindingAction, KeyBinding | null>> = {};
  for (const { action } of KEY_BINDING_ACTIONS) {
    if (!hasOwn(source, action)) return { ok: false, error: NOT_CONTROLS };
    const binding = readBinding(source[action]);
    if (binding === undefined) return { ok: false, error: NOT_CONTROLS };
    if (binding !== null && bindingRefusal(binding) !== null) return { ok: false, error: PLAIN_KEY_IN_FILE };
    bindings[action] = binding;
  }
  return { ok: true, bindings };
}
