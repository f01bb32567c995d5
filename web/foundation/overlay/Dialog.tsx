import { IconX } from '@tabler/icons-react';
import { useEffect, useState, type CSSProperties, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { COLOR, HoverButton, SHADE } from '../../ui';
import { useLayer } from './layerStack';

// The dialog's steps of the UI kit's scale, in pixels.
const RADIUS = { 4: 12 } as const;
const SPACE = { 4: 16, 6: 24 } as const;
const FONT_SIZE = { 3: 14, 4: 15, 6: 20 } as const;
const BUTTON_HEIGHT = { 4: 36 } as const;

/** The dialog's buttons: text on the dialog's own background, raised while the pointer is on them. */
const BUTTON_STYLE: CSSProperties = {
  display: 'inline-flex',
  alignItems: 'center',
  flexShrink: 0,
  border: 'none',
  cursor: 'pointer',
  color: 'inherit',
  font: 'inherit',
  background: 'transparent',
};
const BUTTON_HOVER_STYLE: CSSProperties = { background: COLOR.raisedHover };

interface DialogProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  description?: ReactNode;
  width?: number;
  children?: ReactNode;
}

export function Dialog({ open, onClose, title, description, width = 420, children }: DialogProps) {
  // Nothing is drawn before the first mount, so a server-side or first render has no portal.
  const [mounted, setMounted] = useState(false);
  useEffect(() => setMounted(true), []);
  // Escape does not close a dialog, and while one is on top nothing beneath it closes either.
  const zIndex = useLayer(mounted && open, null);

  if (!mounted || !open) return null;

  return createPortal(
    <div
      style={{
        position: 'fixed',
        inset: 0,
        zIndex,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <div
        data-dialog-backdrop=""
        onClick={onClose}
        style={{ position: 'absolute', inset: 0, background: SHADE.backdrop }}
      />
      <div
        role="dialog"
        aria-modal="true"
        style={{
          position: 'relative',
          display: 'flex',
          flexDirection: 'column',
          gap: SPACE[4],
          width,
          maxWidth: '90vw',
          boxSizing: 'border-box',
          padding: SPACE[6],
          borderRadius: RADIUS[4],
          border: `1px solid ${COLOR.border}`,
          background: COLOR.background,
          color: COLOR.text,
          boxShadow: `0 8px 32px ${SHADE.shadow}`,
        }}
      >
        <div style={{ display: 'flex', alignItems: 'center', gap: SPACE[4] }}>
          <div style={{ flex: 1, minWidth: 0, fontWeight: 700, fontSize: FONT_SIZE[6] }}>{title}</div>
          <HoverButton
            aria-label="Close"
            onClick={onClose}
            style={{ ...BUTTON_STYLE, width: 28, height: 28, borderRadius: '50%', padding: 0, justifyContent: 'center' }}
            hoverStyle={BUTTON_HOVER_STYLE}
          >
            <IconX size={16} />
          </HoverButton>
        </div>
        {description != null && (
          <div style={{ color: COLOR.muted, fontSize: FONT_SIZE[3] }}>{description}</div>
        )}
        {children}
      </div>
    </div>,
    document.body,
  );
}

interface DialogCancelProps {
  onPress: () => void;
  label?: string;
}

function DialogCancel({ onPress, label = 'Cancel' }: DialogCancelProps) {
  return (
    <HoverButton
      onClick={onPress}
      hoverStyle={BUTTON_HOVER_STYLE}
      style={{
        ...BUTTON_STYLE,
        height: BUTTON_HEIGHT[4],
        padding: `0 ${SPACE[4]}px`,
        borderRadius: RADIUS[4] / 2,
        fontSize: FONT_SIZE[4],
      }}
    >
      {label}
    </HoverButton>
  );
}

Dialog.Cancel = DialogCancel;
