// A key combination of the keyboard shortcuts.

export interface KeyBinding {
  /** Ctrl, or Meta on keyboards that have it. */
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  /** The key's name as the browser reports it, e.g. "ArrowUp" or "d". */
  key: string;
}
