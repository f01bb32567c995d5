// The mention list has no length limit (a server may have thousands of members), so it draws only
// the rows in view, and a few beyond each edge so a quick scroll shows no gap.

export const MENTION_ROW_HEIGHT = 36;
export const MENTION_LIST_MAX_HEIGHT = 240;
const OVERSCAN = 4;

/** The first row to draw and the end (exclusive) for a scroll position. */
export function visibleRowRange(scrollTop: number, rows: number): [number, number] {
  const first = Math.max(0, Math.floor(scrollTop / MENTION_ROW_HEIGHT) - OVERSCAN);
  const end = Math.min(rows, Math.ceil((scrollTop + MENTION_LIST_MAX_HEIGHT) / MENTION_ROW_HEIGHT) + OVERSCAN);
  return [first, end];
}

/** The scroll position that shows the highlighted row, moving as little as needed. */
export function scrollTopShowing(row: number, scrollTop: number, rows: number): number {
  const view = Math.min(MENTION_LIST_MAX_HEIGHT, rows * MENTION_ROW_HEIGHT);
  const top = row * MENTION_ROW_HEIGHT;
  if (top < scrollTop) return top;
  if (top + MENTION_ROW_HEIGHT > scrollTop + view) return top + MENTION_ROW_HEIGHT - view;
  return scrollTop;
}
