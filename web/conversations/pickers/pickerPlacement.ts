// Where the two pop-ups open, from the rectangle of the button they belong to.

export const EMOJI_PICKER_WIDTH = 288;
export const EMOJI_PICKER_HEIGHT = 280;
const EMOJI_PICKER_GAP = 6;

export const GIF_PICKER_WIDTH = 340;
export const GIF_PICKER_HEIGHT = 400;
const GIF_PICKER_GAP = 8;
const WINDOW_MARGIN = 8;

export interface AnchorRect {
  top: number;
  left: number;
  right: number;
  width: number;
}

export interface PopupPosition {
  top: number;
  left: number;
}

/** Bottom edge 6 px above the anchor, right edge on the anchor's right edge. */
export function emojiPickerPosition(anchor: AnchorRect): PopupPosition {
  return { top: anchor.top - EMOJI_PICKER_GAP - EMOJI_PICKER_HEIGHT, left: anchor.right - EMOJI_PICKER_WIDTH };
}

/** 8 px above the anchor, centred on it, kept 8 px inside the window. */
export function gifPickerPosition(anchor: AnchorRect, windowWidth: number): PopupPosition {
  return {
    top: Math.max(WINDOW_MARGIN, anchor.top - GIF_PICKER_HEIGHT - GIF_PICKER_GAP),
    left: Math.min(
      windowWidth - GIF_PICKER_WIDTH - WINDOW_MARGIN,
      Math.max(WINDOW_MARGIN, anchor.left - GIF_PICKER_WIDTH / 2 + anchor.width / 2),
    ),
  };
}
