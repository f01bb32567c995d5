// Small pieces the administration views share: the failed-load line with its retry button, the
// spinner and the status texts' colours.

import type { CSSProperties } from 'react';
import { COLOR } from '../../ui';
// The spinner's animation lives in a style sheet: a style element per spinner would have the page
// matched again whenever one comes or goes.
import './spinner.css';

export const RETRY_LABEL = 'Retry';

export const BUTTON_STYLE: CSSProperties = {
  padding: '6px 12px',
  borderRadius: 6,
  border: 'none',
  background: COLOR.primary,
  color: '#fff',
  fontSize: 13,
  fontWeight: 600,
  cursor: 'pointer',
};

export const BOX_STYLE: CSSProperties = {
  padding: 14,
  borderRadius: 8,
  border: `1px solid ${COLOR.border}`,
  background: COLOR.faint,
  marginBottom: 12,
};

/** A load that failed, said as such, with a way to try again. */
export function LoadFailed({ text, onRetry }: { text: string; onRetry(): void }) {
  return (
    <div role="alert" data-load-failed="" style={{ display: 'flex', alignItems: 'center', gap: 10, color: COLOR.red, fontSize: 14, margin: '8px 0' }}>
      <span>{text}</span>
      <button type="button" onClick={onRetry} style={{ ...BUTTON_STYLE, background: COLOR.raised, color: COLOR.text }}>
        {RETRY_LABEL}
      </button>
    </div>
  );
}

export function Spinner() {
  return (
    <div role="progressbar" aria-busy="true" data-spinner="" style={{ display: 'flex', justifyContent: 'center', padding: 24 }}>
      <div
        style={{
          width: 22,
          height: 22,
          borderRadius: '50%',
          border: `3px solid ${COLOR.border}`,
          borderTopColor: COLOR.primary,
          animation: 'vostral-admin-spin 0.8s linear infinite',
        }}
      />
    </div>
  );
}

/** The local date and time of an ISO time, or the text itself when it is not one. */
export function localDateTime(iso: string): string {
  const ms = Date.parse(iso);
  return Number.isFinite(ms) ? new Date(ms).toLocaleString() : iso;
}
