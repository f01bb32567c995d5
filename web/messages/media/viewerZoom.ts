// The image viewer's zoom rules.

export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 8;
export const ZOOM_STEP = 0.25;
/** Zoom change per unit of wheel movement. */
export const WHEEL_FACTOR = 0.0012;

const clamp = (zoom: number) => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
const twoDecimals = (value: number) => Math.round(value * 100) / 100;

export function zoomIn(zoom: number): number {
  return Math.min(MAX_ZOOM, twoDecimals(zoom + ZOOM_STEP));
}

export function zoomOut(zoom: number): number {
  return Math.max(MIN_ZOOM, twoDecimals(zoom - ZOOM_STEP));
}

/** The zoom after a Ctrl+wheel step (positive delta: away from the user, zooming out). */
export function wheelZoom(zoom: number, deltaY: number): number {
  return clamp(zoom * (1 - WHEEL_FACTOR * deltaY));
}

export function zoomLabel(zoom: number): string {
  return `${Math.round(zoom * 100)}%`;
}

/** Panning only makes sense while the image is larger than its area. */
export function panKept(zoom: number): boolean {
  return zoom > 1;
}

export type ViewerSource = { kind: 'direct'; src: string } | { kind: 'proxied'; imageUrl: string };

/**
 * What the viewer shows for a URL: the URL itself for local data (object and data URLs) and for
 * callers that pass `raw`, otherwise the picture fetched through the server's image proxy.
 */
export function viewerSource(url: string | null, raw: boolean): ViewerSource | null {
  if (!url) return null;
  if (raw || url.startsWith('blob:') || url.startsWith('data:')) return { kind: 'direct', src: url };
  return { kind: 'proxied', imageUrl: url };
}
