// A modal sheet rising from the bottom of the window, over a dimmed backdrop. Clicking the
// backdrop, pressing Escape while it is the top layer, or dragging it down dismisses it.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { MOTION_EASE } from '../motion/motionConstants';
import { useMotion } from '../motion/useMotion';
import { useLayer } from './layerStack';
import { COLOR, SHADE } from '../../ui';
import { sheetBackdropOpacity, sheetDragCloses, sheetDragOffset } from './sheetDrag';

export interface ModalSheetProps {
  open: boolean;
  onDismiss: () => void;
  /** Share of the window's height, 0 to 1. */
  height: number;
  label: string;
  children: ReactNode;
}

/** How long a sheet let go short of closing takes to spring back, in milliseconds. */
const SPRING_BACK_MS = 200;

interface Drag {
  pointerId: number;
  startY: number;
}

export function ModalSheet({ open, onDismiss, height, label, children }: ModalSheetProps) {
  const zIndex = useLayer(open, onDismiss);
  const { duration } = useMotion();
  const sheet = useRef<HTMLDivElement>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [offset, setOffset] = useState(0);
  const latestDismiss = useRef(onDismiss);
  latestDismiss.current = onDismiss;

  useEffect(() => {
    if (!open) {
      setDrag(null);
      setOffset(0);
    }
  }, [open]);

  // Followed on the window, so the sheet keeps up with a pointer that outruns it.
  useEffect(() => {
    if (drag === null) return undefined;
    const onMove = (event: PointerEvent) => {
      if (event.pointerId === drag.pointerId) setOffset(sheetDragOffset(drag.startY, event.clientY));
    };
    const onUp = (event: PointerEvent) => {
      if (event.pointerId !== drag.pointerId) return;
      const moved = sheetDragOffset(drag.startY, event.clientY);
      setDrag(null);
      setOffset(0);
      if (sheetDragCloses(moved, sheet.current?.offsetHeight ?? 0)) latestDismiss.current();
    };
    const onCancel = (event: PointerEvent) => {
      if (event.pointerId !== drag.pointerId) return;
      setDrag(null);
      setOffset(0);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onCancel);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onCancel);
    };
  }, [drag]);

  // The grab strip and the sheet's own background start a drag; its controls and text do not.
  const startDrag = (event: ReactPointerEvent<HTMLElement>) => {
    if (event.button !== 0 || event.target !== event.currentTarget) return;
    event.preventDefault();
    setDrag({ pointerId: event.pointerId, startY: event.clientY });
  };

  if (!open || typeof document === 'undefined') return null;
  const backdropOpacity = sheetBackdropOpacity(offset, sheet.current?.offsetHeight ?? 0);
  return createPortal(
    <div style={{ position: 'fixed', inset: 0, zIndex, display: 'flex', flexDirection: 'column', justifyContent: 'flex-end' }}>
      <div
        data-sheet-backdrop=""
        onClick={onDismiss}
        style={{ position: 'absolute', inset: 0, background: SHADE.backdrop, opacity: backdropOpacity }}
      />
      <div
        ref={sheet}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        onPointerDown={startDrag}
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
          boxShadow: `0 -8px 32px ${SHADE.shadow}`,
          padding: 16,
          gap: 12,
          // No transform at rest: it would make the sheet the frame of its fixed-position contents.
          transform: offset > 0 ? `translateY(${offset}px)` : 'none',
          transition: drag ? 'none' : `transform ${duration(SPRING_BACK_MS)}ms ${MOTION_EASE.enter}`,
        }}
      >
        <div
          data-sheet-handle=""
          aria-hidden="true"
          onPointerDown={startDrag}
          style={{
            position: 'absolute',
            top: 0,
            left: 0,
            right: 0,
            height: 16,
            display: 'flex',
            justifyContent: 'center',
            cursor: drag ? 'grabbing' : 'grab',
            touchAction: 'none',
          }}
        >
          <div style={{ width: 36, height: 4, marginTop: 6, borderRadius: 2, background: COLOR.muted, pointerEvents: 'none' }} />
        </div>
        {children}
      </div>
    </div>,
    document.body,
  );
}
