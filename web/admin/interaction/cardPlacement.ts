// Where the profile card goes beside the element it was opened from.

export const CARD_WIDTH = 280;
const GAP = 8;
const EDGE = 8;
/** The card's height until it has been measured. */
export const CARD_HEIGHT_GUESS = 380;

export interface Rect {
  left: number;
  top: number;
  right: number;
}

/** Right of the anchor when it fits, else left of it; always kept 8 px inside the window. */
export function cardPosition(anchor: Rect, cardHeight: number, windowWidth: number, windowHeight: number): { left: number; top: number } {
  const fitsRight = windowWidth - anchor.right - EDGE >= CARD_WIDTH;
  const wanted = fitsRight ? anchor.right + GAP : anchor.left - CARD_WIDTH - GAP;
  const left = Math.max(EDGE, Math.min(wanted, windowWidth - CARD_WIDTH - EDGE));
  const top = Math.max(EDGE, Math.min(anchor.top, windowHeight - cardHeight - EDGE));
  return { left, top };
}
