// Which of the rendered rows are actually mounted. The list renders the newest rows and grows
// that window as the user scrolls up (so it can reach thousands of rows after long paging); only
// a bounded stretch of them around the view is kept in the document, the rows beyond it stand as
// spacers of their measured height, so the scroll position does not move when they go.
//
// The stretch reaches its place a few rows a frame: a frame that laid out a hundred new rows at
// once (an older page, a jump, a channel opened) would stall the view. Only the rows about the
// view are mounted at once; the rest follow, the nearest first.

/**
 * At most this many rows are mounted at a time: some screens' worth on either side of the view.
 * Every mounted row costs memory and, when the stretch moves, its layout.
 */
export const MOUNT_CAP = 150;
/** Fewer mounted rows than this beyond the view on either side, and the stretch moves. */
export const MOUNT_MARGIN = 30;
/** The height taken for a row that has never been measured. */
export const FALLBACK_ROW_HEIGHT = 44;
/**
 * Rows mounted at once where the stretch starts anew. As many as the stretch holds: mounted a few
 * a frame, rows coming in above the view moved the rows in view by a few pixels.
 */
export const MOUNT_FIRST = MOUNT_CAP;
/** Rows the stretch gains per frame on its way to where it belongs. */
export const MOUNT_STEP = 8;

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
 * The rows that must be mounted at once: `size` rows about the focus row, or the newest rows of
 * the target without a focus; always inside the target.
 */
export function coreRange(target: IndexRange, focusIndex: number | null, size = MOUNT_FIRST): IndexRange {
  if (target.end - target.start <= size) return target;
  if (focusIndex === null) return { start: target.end - size, end: target.end };
  const focus = Math.min(Math.max(focusIndex, target.start), target.end - 1);
  const end = Math.min(target.end, Math.max(target.start, focus - Math.floor(size / 2)) + size);
  return { start: end - size, end };
}

/**
 * What is mounted now, given what was mounted before (null: nothing yet, or rows no longer
 * there): the part of it inside the target together with the core, or the core alone when the
 * two do not meet (the view jumped).
 */
export function settledStretch(current: IndexRange | null, target: IndexRange, core: IndexRange): IndexRange {
  if (current === null) return core;
  const start = Math.max(current.start, target.start);
  const end = Math.min(current.end, target.end);
  if (start >= end || end < core.start || core.end < start) return core;
  return { start: Math.min(start, core.start), end: Math.max(end, core.end) };
}

/**
 * One frame's growth of the stretch toward the target: at most `step` rows, given first to the
 * side nearer the focus row (the rows being read), shared evenly without a focus.
 */
export function grownStretch(current: IndexRange, target: IndexRange, focusIndex: number | null = null, step = MOUNT_STEP): IndexRange {
  const roomAbove = Math.max(0, current.start - target.start);
  const roomBelow = Math.max(0, target.end - current.end);
  let above: number;
  let below: number;
  if (focusIndex === null) {
    above = Math.min(roomAbove, Math.ceil(step / 2));
    below = Math.min(roomBelow, step - above);
    above = Math.min(roomAbove, step - below);
  } else if (focusIndex - current.start <= current.end - focusIndex) {
    above = Math.min(roomAbove, step);
    below = Math.min(roomBelow, step - above);
  } else {
    below = Math.min(roomBelow, step);
    above = Math.min(roomAbove, step - below);
  }
  return { start: current.start - above, end: current.end + below };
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
