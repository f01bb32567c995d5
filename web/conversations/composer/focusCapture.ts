// Typing anywhere in the chat window writes into the composer, but only when the key would
// otherwise go nowhere: never while a dialog, menu or picker is open, never when the focus is on
// something that takes keys itself (a field, a button, a link, a list), and never for Space,
// which presses the focused control or scrolls the page.

/** Elements that open over the window and own the keyboard while they are shown. */
const OVERLAY_SELECTOR = '[role="dialog"], [role="alertdialog"], [aria-modal="true"], [role="menu"]';

/** Elements that take key presses themselves. */
const INTERACTIVE_SELECTOR = [
  'input',
  'textarea',
  'select',
  'button',
  'a[href]',
  'summary',
  'iframe',
  '[contenteditable]:not([contenteditable="false"])',
  '[role="button"]',
  '[role="link"]',
  '[role="menuitem"]',
  '[role="option"]',
  '[role="tab"]',
  '[role="checkbox"]',
  '[role="radio"]',
  '[role="switch"]',
  '[role="slider"]',
  '[role="textbox"]',
  '[role="combobox"]',
].join(', ');

export interface CaptureKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  isComposing: boolean;
  defaultPrevented: boolean;
}

/** Whether anything that owns the keyboard is open over the window. */
export function overlayOpen(doc: Document): boolean {
  return doc.querySelector(OVERLAY_SELECTOR) !== null;
}

/** Whether the focused element takes keys itself; the page body and nothing count as no. */
export function focusTakesKeys(active: Element | null, doc: Document): boolean {
  if (active === null || active === doc.body || active === doc.documentElement) return false;
  return active.closest(INTERACTIVE_SELECTOR) !== null;
}

/** The one character a key press would write, or null for keys that write none or several. */
export function typedCharacter(event: CaptureKey): string | null {
  if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing || event.defaultPrevented) return null;
  if (event.key === ' ' || [...event.key].length !== 1) return null;
  return event.key;
}

/** The character a window-level key press should append to the composer, or null to leave it be. */
export function capturedCharacter(event: CaptureKey, doc: Document): string | null {
  const character = typedCharacter(event);
  if (character === null || overlayOpen(doc) || focusTakesKeys(doc.activeElement, doc)) return null;
  return character;
}

const TEXT_ENTRY_SELECTOR = 'input, textarea, select, [contenteditable]:not([contenteditable="false"])';

/**
 * Whether the composer may take the focus now (the window gained it, the channel changed): not
 * from an open dialog, menu or picker, nor from another field the user is writing in. A pressed
 * button gives it up, so picking a channel leads straight to its composer.
 */
export function mayTakeFocus(doc: Document): boolean {
  const active = doc.activeElement;
  return !overlayOpen(doc) && !(active !== null && active !== doc.body && active.closest(TEXT_ENTRY_SELECTOR) !== null);
}
