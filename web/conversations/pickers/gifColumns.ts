// The GIF picker's two columns: GIFs are dealt in order, each to the shorter column (the left one
// on a tie), by the height it will have at the column's width.

import type { GifItem } from './gifItem';

export const GIF_COLUMN_WIDTH = 162;
export const GIF_GAP = 4;

/** The height a GIF takes in a column, gap included; a GIF without a usable size counts as square. */
export function gifTileHeight(gif: Pick<GifItem, 'gifWidth' | 'gifHeight'>): number {
  const ratio = gif.gifWidth > 0 && gif.gifHeight > 0 ? gif.gifHeight / gif.gifWidth : 1;
  return GIF_COLUMN_WIDTH * ratio + GIF_GAP;
}

export function dealGifColumns<T extends Pick<GifItem, 'gifWidth' | 'gifHeight'>>(gifs: readonly T[]): [T[], T[]] {
  const left: T[] = [];
  const right: T[] = [];
  let leftHeight = 0;
  let rightHeight = 0;
  for (const gif of gifs) {
    if (leftHeight <= rightHeight) {
      left.push(gif);
      leftHeight += gifTileHeight(gif);
    } else {
      right.push(gif);
      rightHeight += gifTileHeight(gif);
    }
  }
  return [left, right];
}
