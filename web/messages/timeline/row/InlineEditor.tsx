// Editing a message in place: Enter saves, Shift+Enter breaks the line, Escape cancels, and
// saving nothing but white space deletes the message.

import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { COLOR } from '../../../ui';

export const EDIT_MAX_LENGTH = 1_024;

export interface InlineEditorProps {
  /** The message's text, taken as the editor's text each time it opens. */
  initialText: string;
  onSave: (text: string) => void;
  onDelete: () => void;
  onCancel: () => void;
  /** Why the last save did not go through, if it did not. */
  error?: string | null;
}

export function InlineEditor({ initialText, onSave, onDelete, onCancel, error }: InlineEditorProps) {
  const [text, setText] = useState(initialText);
  const area = useRef<HTMLTextAreaElement>(null);

  useLayoutEffect(() => {
    const element = area.current;
    if (!element) return;
    element.focus();
    element.setSelectionRange(element.value.length, element.value.length);
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      onCancel();
    } else if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      const trimmed = text.trim();
      if (trimmed === '') onDelete();
      else onSave(trimmed);
    }
  };

  return (
    <div data-inline-editor="" style={{ width: '100%', padding: '2px 8px 2px 0', boxSizing: 'border-box' }}>
      <textarea
        ref={area}
        rows={1}
        maxLength={EDIT_MAX_LENGTH}
        value={text}
        onChange={(event) => setText(event.currentTarget.value)}
        onKeyDown={onKeyDown}
        style={{
          display: 'block',
          width: '100%',
          boxSizing: 'border-box',
          resize: 'none',
          overflowY: 'auto',
          fontSize: 14,
          lineHeight: '20px',
          padding: '6px 8px',
          borderRadius: 6,
          color: COLOR.text,
          background: 'var(--mantine-color-default, rgba(255,255,255,0.06))',
          border: '1px solid var(--mantine-color-default-border, rgba(255,255,255,0.1))',
          overflowWrap: 'anywhere',
          wordBreak: 'break-all',
          fontFamily: 'inherit',
          outline: 'none',
        }}
      />
      <div style={{ fontSize: 11, color: COLOR.grey, marginTop: 2, userSelect: 'none', WebkitUserSelect: 'none' }}>
        escape to cancel • enter to save
      </div>
      {error && (
        <div role="alert" style={{ fontSize: 11, color: COLOR.red, marginTop: 2 }}>
          {error}
        </div>
      )}
    </div>
  );
}
