// Where each row of the member pane sits. A server may have thousands of members, so the pane
// draws only the rows in view and a few beyond each edge, in one block placed at the first drawn
// row; inside it the rows flow as they would in the whole list. Header and member rows have fixed
// heights and margins (the ones members.css draws them with), and neighbouring rows' vertical
// margins overlap as in the flow, so every row's place is arithmetic on its group's place: nothing
// is measured, and nothing is worked out per member.

import type { MemberGroup, MemberPaneRow } from './memberGroups';

/** A member row: the 40 px picture and 4 px padding above and below, and a 1 px margin each side. */
export const MEMBER_ROW_HEIGHT = 48;
export const MEMBER_ROW_MARGIN = 1;
export const HEADER_LINE_HEIGHT = 17;
/** Margin above every header but the first, and below every header. */
export const HEADER_MARGIN_ABOVE = 12;
export const HEADER_MARGIN_BELOW = 4;
/** Space above the first row and below the last. */
export const PANE_PADDING_TOP = 4;
export const PANE_PADDING_BOTTOM = 12;
/** Rows drawn beyond each edge of the view, so a quick scroll shows no gap. */
export const OVERSCAN_ROWS = 6;
/** The view's height while the scroller has none to tell (not laid out yet). */
export const FALLBACK_VIEW_HEIGHT = 800;

/** From one member row's top to the next one's. */
const MEMBER_PITCH = MEMBER_ROW_HEIGHT + MEMBER_ROW_MARGIN;
/** From a header's top to its first member's top. */
const HEADER_TO_MEMBER = HEADER_LINE_HEIGHT + Math.max(HEADER_MARGIN_BELOW, MEMBER_ROW_MARGIN);

/** The pane's rows (each group's header, then its members) and their places. */
export interface MemberPaneLayout {
  groups: readonly MemberGroup[];
  /** Row index of each group's header. */
  headerRows: readonly number[];
  /** Top (border edge) of each group's header, from the top of the scrolled content. */
  headerTops: readonly number[];
  rowCount: number;
  /** Height of the whole scrolled content. */
  height: number;
}

export function memberPaneLayout(groups: readonly MemberGroup[]): MemberPaneLayout {
  const headerRows: number[] = [];
  const headerTops: number[] = [];
  let row = 0;
  let top = PANE_PADDING_TOP;
  let bottom = PANE_PADDING_TOP;
  let marginBelow = 0;
  for (const group of groups) {
    headerRows.push(row);
    headerTops.push(top);
    row += 1 + group.members.length;
    bottom = group.members.length > 0 ? top + HEADER_TO_MEMBER + (group.members.length - 1) * MEMBER_PITCH + MEMBER_ROW_HEIGHT : top + HEADER_LINE_HEIGHT;
    marginBelow = group.members.length > 0 ? MEMBER_ROW_MARGIN : HEADER_MARGIN_BELOW;
    top = bottom + Math.max(marginBelow, HEADER_MARGIN_ABOVE);
  }
  return { groups, headerRows, headerTops, rowCount: row, height: bottom + marginBelow + PANE_PADDING_BOTTOM };
}

/** The group a row belongs to (its header, or a member under it). */
export function groupOfRow(layout: MemberPaneLayout, index: number): number {
  let low = 0;
  let high = layout.headerRows.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >>> 1;
    if (layout.headerRows[mid]! <= index) low = mid;
    else high = mid - 1;
  }
  return low;
}

export function rowAt(layout: MemberPaneLayout, index: number): MemberPaneRow {
  const g = groupOfRow(layout, index);
  const group = layout.groups[g]!;
  const position = index - layout.headerRows[g]!;
  if (position === 0) return { kind: 'header', key: `header-${group.key}`, label: group.label, count: group.members.length, color: group.color };
  const member = group.members[position - 1]!;
  return { kind: 'member', key: member.publicKey, member, dimmed: group.dimmed };
}

export function rowTop(layout: MemberPaneLayout, index: number): number {
  const g = groupOfRow(layout, index);
  const position = index - layout.headerRows[g]!;
  return layout.headerTops[g]! + (position === 0 ? 0 : HEADER_TO_MEMBER + (position - 1) * MEMBER_PITCH);
}

function rowHeight(layout: MemberPaneLayout, index: number): number {
  return layout.headerRows[groupOfRow(layout, index)] === index ? HEADER_LINE_HEIGHT : MEMBER_ROW_HEIGHT;
}

/** Where the drawn block starts when its first row is `first`: that row's top less its margin above. */
export function blockTop(layout: MemberPaneLayout, first: number): number {
  if (first >= layout.rowCount) return 0;
  const g = groupOfRow(layout, first);
  const isHeader = layout.headerRows[g] === first;
  const marginAbove = isHeader ? (first === 0 ? 0 : HEADER_MARGIN_ABOVE) : MEMBER_ROW_MARGIN;
  return rowTop(layout, first) - marginAbove;
}

/** The first row whose bottom lies below `offset` (rowCount when none does). */
function firstRowEndingBelow(layout: MemberPaneLayout, offset: number): number {
  let low = 0;
  let high = layout.rowCount;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (rowTop(layout, mid) + rowHeight(layout, mid) > offset) high = mid;
    else low = mid + 1;
  }
  return low;
}

/** The rows at least partly in view: first index and end (exclusive). */
export function rowsInView(layout: MemberPaneLayout, scrollTop: number, viewHeight: number): [number, number] {
  const first = firstRowEndingBelow(layout, scrollTop);
  let end = first;
  while (end < layout.rowCount && rowTop(layout, end) < scrollTop + viewHeight) end++;
  return [first, end];
}

/** The rows to draw: those in view and `overscan` more beyond each edge. */
export function rowsToDraw(layout: MemberPaneLayout, scrollTop: number, viewHeight: number, overscan = OVERSCAN_ROWS): [number, number] {
  const [first, end] = rowsInView(layout, scrollTop, viewHeight);
  return [Math.max(0, first - overscan), Math.min(layout.rowCount, end + overscan)];
}

export function maxScrollTop(layout: MemberPaneLayout, viewHeight: number): number {
  return Math.max(0, layout.height - viewHeight);
}

/** Where a row of `previous` is in `next` when it is still in the same group there, else -1. */
function sameRowIn(previous: MemberPaneLayout, index: number, next: MemberPaneLayout): number {
  const g = groupOfRow(previous, index);
  const group = previous.groups[g]!;
  const nextGroup = next.groups.findIndex((candidate) => candidate.key === group.key);
  if (nextGroup < 0) return -1;
  const position = index - previous.headerRows[g]!;
  if (position === 0) return next.headerRows[nextGroup]!;
  const key = group.members[position - 1]!.publicKey;
  const found = next.groups[nextGroup]!.members.findIndex((member) => member.publicKey === key);
  return found < 0 ? -1 : next.headerRows[nextGroup]! + 1 + found;
}

/**
 * The scroll position for the new layout that keeps what the reader looks at in place when rows
 * come or go above it: the first row in view that is still in the same group stays at the same
 * distance from the view's top. At the very top the view stays at the top.
 */
export function anchoredScrollTop(previous: MemberPaneLayout, next: MemberPaneLayout, scrollTop: number, viewHeight: number): number {
  const clamp = (top: number) => Math.min(Math.max(0, top), maxScrollTop(next, viewHeight));
  if (scrollTop <= 0) return 0;
  const [first, end] = rowsInView(previous, scrollTop, viewHeight);
  for (let index = first; index < end; index++) {
    const moved = sameRowIn(previous, index, next);
    if (moved >= 0) return clamp(rowTop(next, moved) + (scrollTop - rowTop(previous, index)));
  }
  return clamp(scrollTop);
}
