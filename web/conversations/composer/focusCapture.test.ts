// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { capturedCharacter, mayTakeFocus, type CaptureKey } from './focusCapture';

const KEY: CaptureKey = { key: 'a', ctrlKey: false, metaKey: false, altKey: false, isComposing: false, defaultPrevented: false };

afterEach(() => {
  document.body.innerHTML = '';
});

/** Builds the page from HTML and focuses the element marked data-focus, if any. */
function page(html: string): void {
  document.body.innerHTML = html;
  const focused = document.querySelector<HTMLElement>('[data-focus]');
  if (focused) focused.focus();
  else (document.activeElement as HTMLElement | null)?.blur?.();
}

describe('capturedCharacter', () => {
  it.each<[string, Partial<CaptureKey>, string, string | null]>([
    ['a letter with nothing focused', {}, '<div></div>', 'a'],
    ['a digit', { key: '7' }, '<div></div>', '7'],
    ['an accented letter', { key: 'é' }, '<div></div>', 'é'],
    ['an emoji outside the basic plane', { key: '😀' }, '<div></div>', '😀'],
    ['never Space', { key: ' ' }, '<div></div>', null],
    ['never a named key', { key: 'Enter' }, '<div></div>', null],
    ['never with Ctrl', { ctrlKey: true }, '<div></div>', null],
    ['never with Meta', { metaKey: true }, '<div></div>', null],
    ['never with Alt', { altKey: true }, '<div></div>', null],
    ['never while an input method composes', { isComposing: true }, '<div></div>', null],
    ['never a key already handled', { defaultPrevented: true }, '<div></div>', null],
    ['not while a text field has the focus', {}, '<input data-focus>', null],
    ['not while a button has the focus', {}, '<button data-focus>x</button>', null],
    ['not while a link has the focus', {}, '<a href="#x" data-focus>x</a>', null],
    ['not while an element inside a button has the focus', {}, '<button><span tabindex="-1" data-focus>x</span></button>', null],
    ['not while a widget role has the focus', {}, '<div role="option" tabindex="0" data-focus>x</div>', null],
    ['not while an editable element has the focus', {}, '<div contenteditable="true" tabindex="0" data-focus>x</div>', null],
    ['when a plain focusable area has the focus', {}, '<div tabindex="0" data-focus>list</div>', 'a'],
    ['not while a dialog is open', {}, '<div role="dialog">settings</div>', null],
    ['not while a modal sheet is open', {}, '<div aria-modal="true"></div>', null],
    ['not while a menu is open', {}, '<div role="menu"></div>', null],
  ])('%s', (_case, key, html, expected) => {
    page(html);
    expect(capturedCharacter({ ...KEY, ...key }, document)).toBe(expected);
  });
});

describe('mayTakeFocus', () => {
  it.each([
    ['with nothing focused', '<div></div>', true],
    ['from a pressed channel button', '<button data-focus>general</button>', true],
    ['not from another text field', '<input data-focus>', false],
    ['not from an open dialog', '<div role="dialog"><button data-focus>ok</button></div>', false],
    ['not while a picker is open', '<div role="dialog" aria-label="Emoji"></div>', false],
  ])('%s', (_case, html, expected) => {
    page(html);
    expect(mayTakeFocus(document)).toBe(expected);
  });
});
