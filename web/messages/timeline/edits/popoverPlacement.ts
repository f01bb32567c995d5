// Where the edit-history popover opens: left of its "(edited)" marker, level with it, but never
// so low that its 320 px would leave the window.

export const POPOVER_WIDTH = 320;
export const POPOVER_MAX_HEIGHT = 320;
/** The popover's top stays at least this far above the window's bottom edge. */
const BOTTOM_ROOM = 400;
/** Space between the popover's right edge and the marker. */
const GAP = 8;

export function placeEditHistoryPopover(
  marker: { top: number; left: number },
  windowHeight: number,
): { top: number; left: number } {
  return { left: marker.left - POPOVER_WIDTH - GAP, top: Math.min(marker.top, windowHeight - BOTTOM_ROOM) };
}
