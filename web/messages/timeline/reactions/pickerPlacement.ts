// Where the quick-reaction picker opens: under the react button when it fits, above it otherwise,
// right-aligned with the button and kept inside the window.

export const PICKER_WIDTH = 232;
export const PICKER_MAX_HEIGHT = 220;
/** Space kept between the picker and the window's edges. */
const EDGE = 8;
/** Space between the button and the picker. */
const GAP = 6;

export interface AnchorRect {
  top: number;
  bottom: number;
  right: number;
}

export interface ViewportSize {
  width: number;
  height: number;
}

/** Fixed-position offsets: `top` when it opens downwards, `bottom` (from the window's bottom edge) when upwards. */
export type PickerPlacement = { left: number } & ({ top: number; bottom?: undefined } | { bottom: number; top?: undefined });

export function placeReactionPicker(anchor: AnchorRect, viewport: ViewportSize): PickerPlacement {
  let left = anchor.right - PICKER_WIDTH;
  if (left < EDGE) left = EDGE;
  if (left + PICKER_WIDTH > viewport.width - EDGE) left = viewport.width - PICKER_WIDTH - EDGE;
  const spaceBelow = viewport.height - anchor.bottom - EDGE;
  if (spaceBelow < PICKER_MAX_HEIGHT) {
    return { left, bottom: Math.max(EDGE, viewport.height - anchor.top + GAP) };
  }
  return { left, top: anchor.bottom + GAP };
}
