// What the message list does on a scroll event, and where it puts the view after rows were added
// above it. Plain comparisons: they run on every (throttled) scroll event.

/** Rows rendered at first, and the step by which the render window grows. */
export const RENDER_STEP = 50;
/** Closer to the top than this, the render window grows. */
export const EXPAND_WINDOW_OFFSET = 1_200;
/** Closer to the top than this (with every loaded row rendered), an older page is asked for. */
export const FETCH_OLDER_OFFSET = 800;
/** Within this distance of the end the view counts as being at the bottom. */
export const NEAR_BOTTOM_PX = 80;

export type ScrollAction = 'expand-window' | 'fetch-older' | 'none';

export interface ScrollInputs {
  /** Offset of the view from the top of the content. */
  scrollY: number;
  /** Number of newest messages rendered. */
  limit: number;
  totalMessages: number;
  hasMoreHistory: boolean;
}

/** Rendering more loaded rows comes before asking the server for older ones. */
export function decideScrollAction({ scrollY, limit, totalMessages, hasMoreHistory }: ScrollInputs): ScrollAction {
  if (scrollY < EXPAND_WINDOW_OFFSET && limit < totalMessages) return 'expand-window';
  if (scrollY < FETCH_OLDER_OFFSET && hasMoreHistory) return 'fetch-older';
  return 'none';
}

export function isNearBottom(scrollY: number, viewportHeight: number, contentHeight: number): boolean {
  return viewportHeight + scrollY >= contentHeight - NEAR_BOTTOM_PX;
}

/** Taken just before rows are added above the view. */
export interface ScrollAnchor {
  scrollTop: number;
  scrollHeight: number;
  /** Id of the first rendered row at that moment. */
  firstVisibleId: number;
}

/**
 * The offset that keeps the rows on screen where they were once rows were added above them: the
 * old offset moved down by the content's growth. Null while the first row is unchanged (nothing
 * was added above yet) or when the content did not grow.
 */
export function computeScrollAnchor(anchor: ScrollAnchor, scrollHeight: number, firstId: number): number | null {
  if (firstId === anchor.firstVisibleId) return null;
  const growth = scrollHeight - anchor.scrollHeight;
  if (growth <= 0) return null;
  return anchor.scrollTop + growth;
}
