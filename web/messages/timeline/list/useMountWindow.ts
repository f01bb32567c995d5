// Keeps at most a few hundred of the list's rendered rows in the document: the stretch around the
// view. Rows beyond it stand as two spacers of their measured heights, so taking rows out leaves
// everything on screen where it was; when the stretch moves, the first row in view is put back
// exactly where it was, whatever the estimates of never-measured rows said.

import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import type { ChatMessage } from '../../../foundation/model';
import type { RowLayoutEvent } from '../row/rowLayout';
import {
  FALLBACK_ROW_HEIGHT,
  indexOfId,
  MOUNT_CAP,
  mountedRange,
  needsRecentre,
  rowsInView,
  type IndexRange,
} from './mountWindow';

export interface MountWindow {
  mounted: IndexRange;
  topSpacer: number;
  bottomSpacer: number;
  /** The rows' layout callback: records each row's height. */
  onLayout: (id: number, layout: RowLayoutEvent) => void;
  /** Mounts the stretch around this message, or the newest rows for null. */
  focusOn: (id: number | null) => void;
  /**
   * Called on scroll events: moves the stretch when the view nears its unmounted edge. `rowsTop`
   * is where the first rendered row starts in the scrolled content.
   */
  follow: (scroller: HTMLElement, rowsTop: number) => void;
  /** Drops what is known of the rows (another channel). */
  reset: () => void;
}

interface ScreenAnchor {
  id: number;
  /** The row's top edge relative to the scroller's top edge. */
  offset: number;
}

function rowElement(scroller: HTMLElement, id: number): HTMLElement | null {
  return scroller.querySelector<HTMLElement>(`[data-message-id="${id}"]`);
}

function offsetIn(scroller: HTMLElement, element: HTMLElement): number {
  return element.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
}

function anchorOf(scroller: HTMLElement, id: number): ScreenAnchor | null {
  const element = rowElement(scroller, id);
  return element ? { id, offset: offsetIn(scroller, element) } : null;
}

export function useMountWindow(
  messages: readonly ChatMessage[],
  rendered: IndexRange,
  scrollerRef: { readonly current: HTMLElement | null },
  cap = MOUNT_CAP,
): MountWindow {
  const heights = useRef(new RowHeights());
  const [focusId, setFocusId] = useState<number | null>(null);
  const focused = useRef(focusId);
  focused.current = focusId;
  const pendingAnchor = useRef<ScreenAnchor | null>(null);

  const focusIndex = focusId === null ? null : (indexOfId(messages, focusId) ?? null);
  const mounted = mountedRange(rendered, focusIndex, cap);

  let topSpacer = 0;
  for (let index = rendered.start; index < mounted.start; index++) topSpacer += heights.current.of(messages[index]!.id);
  let bottomSpacer = 0;
  for (let index = mounted.end; index < rendered.end; index++) bottomSpacer += heights.current.of(messages[index]!.id);

  const latest = useRef({ messages, rendered, mounted });
  latest.current = { messages, rendered, mounted };

  const onLayout = useCallback((id: number, layout: RowLayoutEvent) => {
    heights.current.record(id, layout.height);
  }, []);

  const focusOn = useCallback((id: number | null) => {
    pendingAnchor.current = null;
    setFocusId(id);
  }, []);

  const follow = useCallback(
    (scroller: HTMLElement, rowsTop: number) => {
      const { messages: list, rendered: shown, mounted: stretch } = latest.current;
      if (shown.end - shown.start <= cap) return;
      const rowHeights: number[] = [];
      for (let index = shown.start; index < shown.end; index++) rowHeights.push(heights.current.of(list[index]!.id));
      const view = rowsInView(rowHeights, rowsTop, scroller.scrollTop, scroller.scrollTop + scroller.clientHeight);
      const inView = { start: shown.start + view.start, end: shown.start + view.end };
      const middle = list[Math.floor((inView.start + inView.end - 1) / 2)]!;
      const atEnd = inView.end >= shown.end;
      // A stretch that followed the end stays with the rows being read once the view leaves it,
      // and a view that outran the mounted rows brings them to it.
      const leavesEnd = focused.current === null && !atEnd;
      const outran = inView.start < stretch.start || inView.end > stretch.end;
      if (!leavesEnd && !outran && !needsRecentre(stretch, shown, inView)) return;
      const nextFocus = atEnd ? null : middle.id;
      if (nextFocus === focused.current) return;
      // The first mounted row in view keeps its place on screen across the move.
      pendingAnchor.current = null;
      for (let index = Math.max(inView.start, stretch.start); index < Math.min(inView.end, stretch.end); index++) {
        pendingAnchor.current = anchorOf(scroller, list[index]!.id);
        if (pendingAnchor.current) break;
      }
      focused.current = nextFocus;
      setFocusId(nextFocus);
    },
    [cap],
  );

  // Before the frame is painted: the anchored row back in its place.
  useLayoutEffect(() => {
    heights.current.forgetAllBut(messages);
    const anchor = pendingAnchor.current;
    const scroller = scrollerRef.current;
    if (!anchor || !scroller) return;
    pendingAnchor.current = null;
    const element = rowElement(scroller, anchor.id);
    if (element) scroller.scrollTop += offsetIn(scroller, element) - anchor.offset;
  });

  const reset = useCallback(() => {
    heights.current = new RowHeights();
    pendingAnchor.current = null;
    setFocusId(null);
  }, []);

  return {
    mounted,
    topSpacer,
    bottomSpacer,
    onLayout,
    focusOn,
    follow,
    reset,
  };
}

/**
 * Measured row heights, and the heights taken for rows never measured: an unmeasured row keeps
 * the first estimate it was given, so a spacer does not change size (and move the view) merely
 * because other rows were measured meanwhile.
 */
class RowHeights {
  private measured = new Map<number, number>();
  private assumed = new Map<number, number>();
  private sum = 0;

  record(id: number, height: number): void {
    this.sum += height - (this.measured.get(id) ?? 0);
    this.measured.set(id, height);
  }

  /** The mean measured height, or a fallback before any row was measured. */
  estimate(): number {
    return this.measured.size === 0 ? FALLBACK_ROW_HEIGHT : this.sum / this.measured.size;
  }

  /**
   * Forgets the rows no longer in the list once they are most of what is known (older messages
   * let go): the heights of thousands of rows paged through would otherwise stay for good.
   */
  forgetAllBut(messages: readonly ChatMessage[]): void {
    if (this.measured.size + this.assumed.size <= 2 * messages.length + 200) return;
    const kept = new Set(messages.map((message) => message.id));
    for (const [id, height] of this.measured) {
      if (kept.has(id)) continue;
      this.measured.delete(id);
      this.sum -= height;
    }
    for (const id of this.assumed.keys()) if (!kept.has(id)) this.assumed.delete(id);
  }

  of(id: number): number {
    const known = this.measured.get(id) ?? this.assumed.get(id);
    if (known !== undefined) return known;
    const guess = this.estimate();
    this.assumed.set(id, guess);
    return guess;
  }
}
