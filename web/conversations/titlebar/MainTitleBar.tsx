// The strip at the top of the frameless main window: back and forward through the visited
// channels, who is signed in, the product's name, and room on the right for the window controls.
// The desktop shell moves the window on a mouse-down in any part marked as a drag region.

import { IconBug, IconChevronLeft, IconChevronRight, IconKeyboard } from '@tabler/icons-react';
import type { CSSProperties, ReactNode } from 'react';
import type { Identity } from '../../foundation/model';
import { COLOR } from '../../ui';
import { Isolate } from '../../foundation/shell/Isolate';

export const TITLE_BAR_HEIGHT = 32;
/** Kept free at the right for the window-controls bar. */
const WINDOW_CONTROLS_WIDTH = 140;

/** " (abcd...)": the start of the public key, drawn after the user name. */
export function titleBarKeyText(publicKey: string): string {
  return ` (${publicKey.slice(0, 4)}...)`;
}

export interface MainTitleBarProps {
  identity: Pick<Identity, 'username' | 'publicKey'>;
  canGoBack: boolean;
  canGoForward: boolean;
  onGoBack(): void;
  onGoForward(): void;
  /** Opens the key-binding editor; the button shows only when given. */
  onOpenKeyConfig?: () => void;
  /** Opens the bug report; the button shows only when given. */
  onOpenReportBug?: () => void;
}

function BarButton({ label, enabled = true, onPress, children }: { label: string; enabled?: boolean; onPress(): void; children: ReactNode }) {
  const style: CSSProperties = {
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    width: 28,
    height: 24,
    padding: 0,
    border: 'none',
    borderRadius: 4,
    background: 'transparent',
    color: 'inherit',
    cursor: enabled ? 'pointer' : 'default',
    opacity: enabled ? 1 : 0.35,
  };
  return (
    <button type="button" aria-label={label} disabled={!enabled} onClick={onPress} data-vostral-drag-region="false" style={style}>
      {children}
    </button>
  );
}

export function MainTitleBar({ identity, canGoBack, canGoForward, onGoBack, onGoForward, onOpenKeyConfig, onOpenReportBug }: MainTitleBarProps) {
  return (
    <div
      data-vostral-drag-region=""
      data-main-title-bar=""
      style={{
        position: 'relative',
        display: 'flex',
        alignItems: 'center',
        gap: 4,
        height: TITLE_BAR_HEIGHT,
        flexShrink: 0,
        boxSizing: 'border-box',
        padding: `0 ${WINDOW_CONTROLS_WIDTH}px 0 8px`,
        background: 'var(--color2, #1e1e1e)',
        color: COLOR.muted,
        fontSize: 12,
        userSelect: 'none',
        WebkitUserSelect: 'none',
      }}
    >
      {/* Over the whole width and below the controls, so presses reach what lies under it. */}
      <div
        aria-hidden="true"
        style={{
          position: 'absolute',
          inset: 0,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          pointerEvents: 'none',
          fontWeight: 600,
          color: COLOR.text,
        }}
      >
        Vostral
      </div>
      <BarButton label="Back" enabled={canGoBack} onPress={onGoBack}>
        <IconChevronLeft size={16} />
      </BarButton>
      <BarButton label="Forward" enabled={canGoForward} onPress={onGoForward}>
        <IconChevronRight size={16} />
      </BarButton>
      <span data-vostral-drag-region="" style={{ position: 'relative', marginLeft: 4, whiteSpace: 'nowrap' }}>
        <Isolate>{identity.username}</Isolate>
        {titleBarKeyText(identity.publicKey)}
      </span>
      <div style={{ flex: 1 }} />
      {onOpenKeyConfig && (
        <BarButton label="Keyboard shortcuts" onPress={onOpenKeyConfig}>
          <IconKeyboard size={16} />
        </BarButton>
      )}
      {onOpenReportBug && (
        <BarButton label="Report a bug" onPress={onOpenReportBug}>
          <IconBug size={16} style={{ color: COLOR.blue, transform: 'rotate(35deg)' }} />
        </BarButton>
      )}
    </div>
  );
}
