// A modal sheet rising from the bottom of the window, over a dimmed backdrop. Clicking the
// backdrop or pressing Escape dismisses it.

import { useEffect, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { COLOR } from '../theme';

export interface ModalSheetProps {
  open: boolean;
  onDismiss: () => void;
  /** Share of the window's height, 0 to 1. */
  height: number;
  label: string;
  children: ReactNode;
}

export function ModalSheet({ open, onDismiss, height, label, children }: ModalSheetProps) {
  useEffect(() => {
    if (!open) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onDismiss();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, onDismiss]);

  if (!open || typeof document === 'undefined') return null;
  return createPortal(
    <div style={{ position: 'fixed', inset: 0, zIndex: 105000, display: 'flex', flexDirection: 'column', justifyContent: 'flex-end' }}>
      <div data-sheet-backdrop="" onClick={onDismiss} style={{ position: 'absolute', inset: 0, background: 'rgba(0,0,0,0.55)' }} />
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        style={{
          position: 'relative',
          height: `${height * 100}vh`,
          boxSizing: 'border-box',
          display: 'flex',
          flexDirection: 'column',
          background: COLOR.background,
          color: COLOR.text,
          borderTop: `1px solid ${COLOR.border}`,
          borderRadius: '16px 16px 0 0',
          boxShadow: '0 -8px 32px rgba(0,0,0,0.4)',
          padding: 16,
          gap: 12,
        }}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}
