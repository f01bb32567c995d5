// The cropper's geometry: the picture's displayed size, the first crop box, moving and resizing
// the box, and the part of the picture at natural resolution that the box covers.

export interface Size {
  width: number;
  height: number;
}

/** A square in displayed pixels of the picture. */
export interface CropBox {
  x: number;
  y: number;
  size: number;
}

export const MAX_DISPLAY_HEIGHT = 260;
export const FALLBACK_AVAILABLE_WIDTH = 300;
export const MIN_CROP_SIZE = 20;

/** The picture shown no larger than it is, within the available width and 260 px high. */
export function displayedSize(natural: Size, availableWidth: number): Size {
  const available = availableWidth > 0 ? availableWidth : FALLBACK_AVAILABLE_WIDTH;
  const scale = Math.min(available / natural.width, MAX_DISPLAY_HEIGHT / natural.height, 1);
  return { width: Math.round(natural.width * scale), height: Math.round(natural.height * scale) };
}

/** The largest centred square. */
export function initialCrop(shown: Size): CropBox {
  const size = Math.min(shown.width, shown.height);
  return { x: Math.round((shown.width - size) / 2), y: Math.round((shown.height - size) / 2), size };
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

/** The box at the start of the drag, moved by the pointer's travel, kept inside the picture. */
export function movedCrop(start: CropBox, dx: number, dy: number, shown: Size): CropBox {
  return {
    x: clamp(start.x + dx, 0, shown.width - start.size),
    y: clamp(start.y + dy, 0, shown.height - start.size),
    size: start.size,
  };
}

/** The box grown by the larger travel, its corner kept, inside the picture and at least 20 px. */
export function resizedCrop(start: CropBox, dx: number, dy: number, shown: Size): CropBox {
  const largest = Math.min(shown.width - start.x, shown.height - start.y);
  const size = Math.max(MIN_CROP_SIZE, Math.min(start.size + Math.max(dx, dy), largest));
  return { x: start.x, y: start.y, size };
}

/** The source rectangle at natural resolution that the box covers. */
export function sourceRect(box: CropBox, natural: Size, shown: Size): { sx: number; sy: number; sw: number; sh: number } {
  const fx = natural.width / shown.width;
  const fy = natural.height / shown.height;
  return { sx: box.x * fx, sy: box.y * fy, sw: box.size * fx, sh: box.size * fy };
}
