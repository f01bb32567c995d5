import { describe, expect, it } from 'vitest';
import { isSavedGif, sameSavedGif, savedGifIds } from './favGifs';

const URL_A = 'https://gifs.test/a.gif';
const fromPicker = { id: 'klipy-1', gifFullUrl: URL_A, gifUrl: 'p', altText: 'a', gifWidth: 1, gifHeight: 1 };
const fromMessage = { id: URL_A, gifFullUrl: URL_A };
const other = { id: 'klipy-2', gifFullUrl: 'https://gifs.test/b.gif' };

describe('saved GIFs are compared by the full GIF address', () => {
  it.each([
    ['the same GIF saved from the picker and from a message', fromPicker, fromMessage, true],
    ['two GIFs sharing an id', { id: 'x', gifFullUrl: URL_A }, { id: 'x', gifFullUrl: 'https://gifs.test/b.gif' }, false],
    ['entries without address, by id', { id: 'g1' }, { id: 'g1' }, true],
    ['entries without address, other ids', { id: 'g1' }, { id: 'g2' }, false],
    ['one entry without address', { id: 'g1' }, { id: 'g1', gifFullUrl: URL_A }, false],
  ])('%s', (_case, a, b, same) => {
    expect(sameSavedGif(a, b)).toBe(same);
    expect(sameSavedGif(b, a)).toBe(same);
  });

  it('finds every saved copy of a GIF', () => {
    const favGifs = [fromPicker, other, fromMessage];
    expect(savedGifIds(favGifs, URL_A)).toEqual(['klipy-1', URL_A]);
    expect(isSavedGif(favGifs, URL_A)).toBe(true);
    expect(isSavedGif([other], URL_A)).toBe(false);
  });
});
