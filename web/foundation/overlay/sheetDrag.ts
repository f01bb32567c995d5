// Dragging a bottom sheet down: it follows the pointer (never above where it rests) and, let go,
// either closes or springs back.

/** A sheet let go at least this share of its own height below where it rests closes. */
export const SHEET_DISMISS_SHARE = 0.25;

/** How far below its resting place the sheet is drawn while the pointer is at `y`. */
export function sheetDragOffset(startY: number, y: number): number {
  return Math.max(0, y - startY);
}

/** Whether a sheet `sheetHeight` pixels high, let go `offset` pixels down, closes. */
export function sheetDragCloses(offset: number, sheetHeight: number): boolean {
  return offset > 0 && offset >= sheetHeight * SHEET_DISMISS_SHARE;
}

/** The backdrop's opacity while the sheet is `offset` pixels down: it fades as the sheet leaves. */
export function sheetBackdropOpacity(offset: number, sheetHeight: number): number {
  if (sheetHeight <= 0) return 1;
  return Math.min(1, Math.max(0, 1 - offset / sheetHeight));
}
