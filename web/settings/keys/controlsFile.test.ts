import { describe, expect, it } from 'vitest';
import { DEFAULT_KEYBINDINGS, KEY_BINDING_ACTIONS } from '../../foundation/store/keyBindings';
import { controlsFileText, NOT_CONTROLS, NOT_JSON, parseControlsFile, PLAIN_KEY_IN_FILE } from './controlsFile';

const withDefaults = (changes: Record<string, unknown>) => JSON.stringify({ ...DEFAULT_KEYBINDINGS, ...changes });
const without = (action: string) => {
  const copy: Record<string, unknown> = { ...DEFAULT_KEYBINDINGS };
  delete copy[action];
  return JSON.stringify(copy);
};

describe('controlsFileText', () => {
  it('writes the bindings with 2-space indentation, unbound actions as null', () => {
    const text = controlsFileText({ ...DEFAULT_KEYBINDINGS, 'history:back': null });
    expect(text).toContain('  "channel:prev": {\n    "ctrl": false,\n    "alt": true,\n    "shift": false,\n    "key": "ArrowUp"\n  }');
    expect(text).toContain('"history:back": null');
  });

  it('reads back what it wrote', () => {
    const map = { ...DEFAULT_KEYBINDINGS, 'channel:next': null };
    expect(parseControlsFile(controlsFileText(map))).toEqual({ ok: true, bindings: map });
  });
});

describe('parseControlsFile refusals', () => {
  it.each([
    ['not JSON', '{"channel:prev": ', NOT_JSON],
    ['empty text', '', NOT_JSON],
    ['JSON null', 'null', NOT_CONTROLS],
    ['an array', '[]', NOT_CONTROLS],
    ['a number', '42', NOT_CONTROLS],
    ['a missing action', without('history:forward'), NOT_CONTROLS],
    ['a non-boolean modifier', withDefaults({ 'channel:prev': { ctrl: 'yes', alt: true, shift: false, key: 'a' } }), NOT_CONTROLS],
    ['a non-text key', withDefaults({ 'channel:prev': { ctrl: true, alt: false, shift: false, key: 7 } }), NOT_CONTROLS],
    ['a binding that is a list', withDefaults({ 'channel:prev': [] }), NOT_CONTROLS],
    ['a huge key name', withDefaults({ 'channel:prev': { ctrl: true, alt: false, shift: false, key: 'k'.repeat(100_000) } }), NOT_CONTROLS],
    ['a plain letter', withDefaults({ 'channel:prev': { ctrl: false, alt: false, shift: false, key: 'a' } }), PLAIN_KEY_IN_FILE],
    ['Shift + a', withDefaults({ 'channel:prev': { ctrl: false, alt: false, shift: true, key: 'A' } }), PLAIN_KEY_IN_FILE],
    ['Enter', withDefaults({ 'history:back': { ctrl: false, alt: false, shift: false, key: 'Enter' } }), PLAIN_KEY_IN_FILE],
    ['Backspace', withDefaults({ 'history:back': { ctrl: false, alt: false, shift: false, key: 'Backspace' } }), PLAIN_KEY_IN_FILE],
    ['Tab', withDefaults({ 'history:back': { ctrl: false, alt: false, shift: false, key: 'Tab' } }), PLAIN_KEY_IN_FILE],
  ])('%s', (_name, text, error) => {
    expect(parseControlsFile(text)).toEqual({ ok: false, error });
  });
});

describe('parseControlsFile keeps only the known actions and fields', () => {
  it('drops other members, extra fields of a binding and a __proto__ member', () => {
    const text = `{
      "__proto__": { "polluted": true },
      "constructor": { "prototype": { "polluted": true } },
      "theme": "light",
      "channel:prev": { "ctrl": true, "alt": false, "shift": false, "key": "k", "note": "${'x'.repeat(5000)}", "__proto__": { "a": 1 } },
      "channel:next": null,
      "channel:nextUnread": { "ctrl": false, "alt": true, "shift": true, "key": "ArrowDown" },
      "history:back": { "ctrl": true, "alt": true, "shift": false, "key": "ArrowLeft" },
      "history:forward": { "ctrl": true, "alt": true, "shift": false, "key": "ArrowRight" },
      "nav:toggleLastServer": { "ctrl": true, "alt": true, "shift": false, "key": "d" }
    }`;
    const result = parseControlsFile(text);
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(Object.keys(result.bindings)).toEqual(KEY_BINDING_ACTIONS.map((entry) => entry.action));
    expect(result.bindings['channel:prev']).toEqual({ ctrl: true, alt: false, shift: false, key: 'k' });
    expect(Object.getPrototypeOf(result.bindings)).toBe(Object.prototype);
    expect(Object.getPrototypeOf(result.bindings['channel:prev'])).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(JSON.stringify(result.bindings)).not.toMatch(/polluted|theme|note|__proto__|constructor/);
  });
});
