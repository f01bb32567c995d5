// Which of the rendered rows are actually mounted. The list renders the newest rows and grows
// that window as the user scrolls up (so it can reach thousands of rows after long paging); only
// a bounded stretch of them around the view is kept in the document, the rows beyond it stand as
// spacers of their measured height, so the scroll position does not move when they go.

/**
 * At most this many rows are mounted at a time: some screens' worth on either side of the view.
 * Every mounted row costs memory and, when the stretch moves, its layout.
 */
export const MOUNT_CAP = 150;
/** Fewer mounted rows than this beyond the view on either side, and the stretch moves. */
export const MOUNT_MARGIN = 30;
/** The height taken for a row that has never been measured. */
export const FALLBACK_ROW_HEIGHT = 44;

/** Message indexes from `start` (included) to `end` (excluded). */
export interface IndexRange {
  start: number;
  end: number;
}

/**
 * The mounted stretch of the rendered rows: all of them when they fit, else `cap` rows centred on
 * the focus row (clamped to the rendered rows), or the newest `cap` rows without a focus.
 */
export function mountedRange(rendered: IndexRange, focusIndex: number | null, cap = MOUNT_CAP): IndexRange {
  if (rendered.end - rendered.start <= cap) return rendered;
  if (focusIndex === null) return { start: rendered.end - cap, end: rendered.end };
  const focus = Math.min(Math.max(focusIndex, rendered.start), rendered.end - 1);
  const start = Math.max(rendered.start, focus - Math.floor(cap / 2));
  const end = Math.min(rendered.end, start + cap);
  return { start: Math.max(rendered.start, end - cap), end };
}

/**
 * Whether the rows in view come so close to an unmounted side of the mounted stretch that the
 * stretch should be centred on the view again.
 */
export function needsRecentre(
  mounted: IndexRange,
  rendered: IndexRange,
  inView: IndexRange,
  margin = MOUNT_MARGIN,
): boolean {
  const roomAbove = mounted.start > rendered.start && inView.start - mounted.start < margin;
  const roomBelow = mounted.end < rendered.end && mounted.end - inView.end < margin;
  return roomAbove || roomBelow;
}

/**
 * The rows that overlap the view from `viewTop` to `viewBottom`, given each rendered row's height
 * (index 0 is the first rendered row) and the offset at which the first row starts. The result's
 * indexes count from the first rendered row; an empty list gives {0, 0}.
 */
export function rowsInView(heights: readonly number[], rowsTop: number, viewTop: number, viewBottom: number): IndexRange {
  if (heights.length === 0) return { start: 0, end: 0 };
  let offset = rowsTop;
  let start = -1;
  let end = heights.length;
  for (let index = 0; index < heights.length; index++) {
    const bottom = offset + heights[index]!;
    if (start < 0 && bottom > viewTop) start = index;
    if (offset >= viewBottom) {
      end = index;
      break;
    }
    offset = bottom;
  }
  if (start < 0) start = heights.length - 1;
  return { start, end: Math.max(end, start + 1) };
}

/**
 * The index of the message with this id, looked for from the newest end (where the rows being
 * read mostly are); undefined when it is not in the list. A scan instead of an index kept per
 * list: a long list changes with every older page, and an index of thousands of entries made
 * each time would be garbage the next.
 */
export function indexOfId(messages: readonly { id: number }[], id: number): number | undefined {
  for (let index = messages.length - 1; index >= 0; index--) if (messages[index]!.id === id) return index;
  return undefined;
}
