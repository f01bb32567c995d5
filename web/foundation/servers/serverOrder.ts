// Drag reordering of the server rail, kept apart from the pointer plumbing.

/** Vertical travel, in pixels, before a press on an icon becomes a drag. */
export const DRAG_THRESHOLD_PX = 5;

export function dragStarted(startY: number, y: number): boolean {
  return Math.abs(y - startY) >= DRAG_THRESHOLD_PX;
}

/** The index of the icon whose box spans the pointer's height, or null. */
export function iconIndexAt(boxes: readonly ({ top: number; bottom: number } | null)[], y: number): number | null {
  const index = boxes.findIndex((box) => box !== null && y >= box.top && y <= box.bottom);
  return index < 0 ? null : index;
}

/** The list with the entry at `from` taken out and put back in at `to`. */
export function moveEntry<T>(list: readonly T[], from: number, to: number): T[] {
  const next = list.slice();
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved as T);
  return next;
}
