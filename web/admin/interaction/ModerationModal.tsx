// The frame every moderation dialog shares: a box over a dark backdrop, a title, a line of
// explanation, the inputs, an error line and the two buttons.

import type { CSSProperties, ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useLayer } from '../../foundation/overlay/layerStack';
import { COLOR } from '../../ui';
import { REASON_MAX_LENGTH } from './moderationModel';
import { Isolate } from '../../foundation/shell/Isolate';

const BUTTON: CSSProperties = {
  padding: '8px 14px',
  borderRadius: 6,
  border: 'none',
  fontSize: 14,
  fontWeight: 600,
  cursor: 'pointer',
};

export const INPUT_STYLE: CSSProperties = {
  width: '100%',
  boxSizing: 'border-box',
  padding: '8px 10px',
  borderRadius: 6,
  border: `1px solid ${COLOR.border}`,
  background: COLOR.raised,
  color: COLOR.text,
  fontSize: 14,
};

export const LABEL_STYLE: CSSProperties = { display: 'block', fontSize: 12, fontWeight: 700, color: COLOR.muted, margin: '12px 0 6px' };

/** A title that quotes a member's name: the name is drawn direction-isolated. */
export interface NamedTitle {
  before: string;
  name: string;
  after?: string;
}

export function titleText(title: NamedTitle): string {
  return `${title.before}${title.name}${title.after ?? ''}`;
}

export interface ModerationModalProps {
  open: boolean;
  width: number;
  title: NamedTitle;
  text: string;
  error: string | null;
  busy: boolean;
  confirmLabel: string;
  busyLabel: string;
  onCancel(): void;
  onConfirm(): void;
  children: ReactNode;
}

export function ModerationModal({ open, width, title, text, error, busy, confirmLabel, busyLabel, onCancel, onConfirm, children }: ModerationModalProps) {
  // A dialog: Escape does not close it.
  const zIndex = useLayer(open, null);
  if (!open) return null;
  return createPortal(
    <div style={{ position: 'fixed', inset: 0, zIndex, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
      <div data-moderation-backdrop="" onClick={onCancel} style={{ position: 'absolute', inset: 0, background: 'rgba(0,0,0,0.7)' }} />
      <div
        role="dialog"
        aria-modal="true"
        aria-label={titleText(title)}
        style={{
          position: 'relative',
          width,
          maxWidth: '90vw',
          boxSizing: 'border-box',
          padding: 20,
          borderRadius: 12,
          background: COLOR.background,
          border: `1px solid ${COLOR.border}`,
          color: COLOR.text,
        }}
      >
        <h2 style={{ margin: 0, fontSize: 18 }}>
          {title.before}
          <Isolate>{title.name}</Isolate>
          {title.after}
        </h2>
        <p style={{ margin: '8px 0 0', fontSize: 14, color: COLOR.muted }}>{text}</p>
        {children}
        {error !== null && (
          <p role="alert" style={{ margin: '10px 0 0', fontSize: 13, color: COLOR.red }}>
            {error}
          </p>
        )}
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8, marginTop: 18 }}>
          <button type="button" disabled={busy} onClick={onCancel} style={{ ...BUTTON, background: COLOR.raised, color: COLOR.text }}>
            Cancel
          </button>
          <button type="button" disabled={busy} onClick={onConfirm} style={{ ...BUTTON, background: COLOR.red, color: '#fff', opacity: busy ? 0.6 : 1 }}>
            {busy ? busyLabel : confirmLabel}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}

export function ReasonInput({ value, onChange }: { value: string; onChange(value: string): void }) {
  return (
    <>
      <label style={LABEL_STYLE}>
        Reason (optional)
        <input
          data-reason-input=""
          type="text"
          value={value}
          maxLength={REASON_MAX_LENGTH}
          placeholder="Enter a reason…"
          onChange={(event) => onChange(event.target.value)}
          style={{ ...INPUT_STYLE, marginTop: 6, fontWeight: 400 }}
        />
      </label>
    </>
  );
}
