import { describe, expect, it } from 'vitest';
import { clampedRow, composerKeyAction, wrappedRow, type ComposerKeyInput } from './composerKeys';

const BASE: ComposerKeyInput = {
  key: 'a',
  shiftKey: false,
  ctrlKey: false,
  metaKey: false,
  isComposing: false,
  text: 'hello',
  hasSelection: false,
  mentionRows: 0,
  shortcodeRows: 0,
  mentionTokenLength: 0,
  shortcodeTokenLength: 0,
  canSend: true,
};

describe('composerKeyAction', () => {
  it.each<[string, Partial<ComposerKeyInput>, ReturnType<typeof composerKeyAction>]>([
    ['ArrowDown walks the mention list', { key: 'ArrowDown', mentionRows: 3 }, { kind: 'mention-move', step: 1 }],
    ['ArrowUp walks it back', { key: 'ArrowUp', mentionRows: 3 }, { kind: 'mention-move', step: -1 }],
    ['Enter picks a mention', { key: 'Enter', mentionRows: 3 }, { kind: 'mention-pick' }],
    ['Tab picks a mention', { key: 'Tab', mentionRows: 3 }, { kind: 'mention-pick' }],
    ['Escape closes the mention list', { key: 'Escape', mentionRows: 3 }, { kind: 'mention-close' }],
    ['the mention list comes before the shortcode list', { key: 'Enter', mentionRows: 1, shortcodeRows: 1 }, { kind: 'mention-pick' }],
    ['ArrowDown walks the shortcode list', { key: 'ArrowDown', shortcodeRows: 2 }, { kind: 'shortcode-move', step: 1 }],
    ['Tab picks a shortcode', { key: 'Tab', shortcodeRows: 2 }, { kind: 'shortcode-pick' }],
    ['Escape closes the shortcode list', { key: 'Escape', shortcodeRows: 2 }, { kind: 'shortcode-close' }],
    ['Up on an empty composer edits', { key: 'ArrowUp', text: '' }, { kind: 'edit-last' }],
    ['Up with text moves the caret', { key: 'ArrowUp' }, null],
    ['Backspace after a picked mention deletes it', { key: 'Backspace', mentionTokenLength: 3, shortcodeTokenLength: 6 }, { kind: 'delete-token', token: 'mention', length: 3 }],
    ['Ctrl+Backspace after a shortcode deletes it', { key: 'Backspace', ctrlKey: true, mentionTokenLength: 3, shortcodeTokenLength: 6 }, { kind: 'delete-token', token: 'shortcode', length: 6 }],
    ['Meta+Backspace after a shortcode deletes it', { key: 'Backspace', metaKey: true, shortcodeTokenLength: 6 }, { kind: 'delete-token', token: 'shortcode', length: 6 }],
    ['Ctrl+Backspace without a shortcode edits as usual', { key: 'Backspace', ctrlKey: true, mentionTokenLength: 3 }, null],
    ['Backspace with a selection edits as usual', { key: 'Backspace', hasSelection: true, mentionTokenLength: 3 }, null],
    ['Backspace elsewhere edits as usual', { key: 'Backspace' }, null],
    ['Enter sends', { key: 'Enter' }, { kind: 'send' }],
    ['Enter that may not send does nothing', { key: 'Enter', canSend: false }, { kind: 'ignore' }],
    ['Shift+Enter breaks the line', { key: 'Enter', shiftKey: true }, null],
    ['keys of an input method are its own', { key: 'Enter', isComposing: true, mentionRows: 2 }, null],
    ['letters edit as usual', { key: 'x', mentionRows: 2 }, null],
  ])('%s', (_case, input, expected) => {
    expect(composerKeyAction({ ...BASE, ...input })).toEqual(expected);
  });
});

describe('moving the highlight', () => {
  it.each([
    [0, 1, 3, 1],
    [2, 1, 3, 0],
    [0, -1, 3, 2],
  ] as const)('in the mention list from %i by %i of %i rows: %i', (current, step, rows, expected) => {
    expect(wrappedRow(current, step, rows)).toBe(expected);
  });

  it.each([
    [0, 1, 3, 1],
    [2, 1, 3, 2],
    [0, -1, 3, 0],
  ] as const)('in the shortcode list from %i by %i of %i rows: %i', (current, step, rows, expected) => {
    expect(clampedRow(current, step, rows)).toBe(expected);
  });
});
