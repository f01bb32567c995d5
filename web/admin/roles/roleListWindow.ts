// A server may list thousands of roles, and the section edits them all (they are saved as one
// list), so the list draws only the rows in view, and a few beyond each edge so a quick scroll
// shows no gap.

export const ROLE_ROW_HEIGHT = 40;
export const ROLE_LIST_MAX_HEIGHT = 480;
const OVERSCAN = 4;

/** The first row to draw and the end (exclusive) for a scroll position. */
export function visibleRoleRows(scrollTop: number, rows: number): [number, number] {
  const first = Math.max(0, Math.floor(scrollTop / ROLE_ROW_HEIGHT) - OVERSCAN);
  const end = Math.min(rows, Math.ceil((scrollTop + ROLE_LIST_MAX_HEIGHT) / ROLE_ROW_HEIGHT) + OVERSCAN);
  return [first, end];
}
