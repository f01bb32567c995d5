// The keyboard rules of the composer's text area, tested in a fixed order: the first rule that
// applies wins and the key's default is suppressed; no rule means default editing.

export interface ComposerKeyInput {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  /** An input method is composing: its keys are its own. */
  isComposing: boolean;
  text: string;
  /** The text area has a selected range (not just a caret). */
  hasSelection: boolean;
  mentionRows: number;
  shortcodeRows: number;
  /** Length of a picked mention ending at the caret, 0 when none does. */
  mentionTokenLength: number;
  /** Length of a shortcode token ending at the caret, 0 when none does. */
  shortcodeTokenLength: number;
  canSend: boolean;
}

export type ComposerKeyAction =
  | { kind: 'mention-move'; step: 1 | -1 }
  | { kind: 'mention-pick' }
  | { kind: 'mention-close' }
  | { kind: 'shortcode-move'; step: 1 | -1 }
  | { kind: 'shortcode-pick' }
  | { kind: 'shortcode-close' }
  | { kind: 'edit-last' }
  | { kind: 'delete-token'; token: 'mention' | 'shortcode'; length: number }
  | { kind: 'send' }
  /** Enter that may not send: no line break either. */
  | { kind: 'ignore' };

function listAction(
  key: string,
  rows: number,
  actions: { move: (step: 1 | -1) => ComposerKeyAction; pick: ComposerKeyAction; close: ComposerKeyAction },
): ComposerKeyAction | null {
  if (rows === 0) return null;
  if (key === 'ArrowDown') return actions.move(1);
  if (key === 'ArrowUp') return actions.move(-1);
  if (key === 'Enter' || key === 'Tab') return actions.pick;
  if (key === 'Escape') return actions.close;
  return null;
}

/** The action for a key press in the text area, or null for the default. */
export function composerKeyAction(input: ComposerKeyInput): ComposerKeyAction | null {
  if (input.isComposing) return null;
  const { key } = input;
  const lists =
    listAction(key, input.mentionRows, {
      move: (step) => ({ kind: 'mention-move', step }),
      pick: { kind: 'mention-pick' },
      close: { kind: 'mention-close' },
    }) ??
    listAction(key, input.shortcodeRows, {
      move: (step) => ({ kind: 'shortcode-move', step }),
      pick: { kind: 'shortcode-pick' },
      close: { kind: 'shortcode-close' },
    });
  if (lists) return lists;
  if (key === 'ArrowUp' && input.text === '') return { kind: 'edit-last' };
  if (key === 'Backspace' && !input.hasSelection) {
    const token = input.ctrlKey || input.metaKey ? 'shortcode' : 'mention';
    const length = token === 'shortcode' ? input.shortcodeTokenLength : input.mentionTokenLength;
    if (length > 0) return { kind: 'delete-token', token, length };
  }
  if (key === 'Enter' && !input.shiftKey) return input.canSend ? { kind: 'send' } : { kind: 'ignore' };
  return null;
}

/** The next highlighted row of the mention list: past either end it wraps around. */
export function wrappedRow(current: number, step: 1 | -1, rows: number): number {
  return (current + step + rows) % rows;
}

/** The next highlighted row of the shortcode list: it stops at either end. */
export function clampedRow(current: number, step: 1 | -1, rows: number): number {
  return Math.min(rows - 1, Math.max(0, current + step));
}
