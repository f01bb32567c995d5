import { describe, expect, it } from 'vitest';
import { dealGifColumns } from './gifColumns';

const gif = (name: string, gifWidth: number, gifHeight: number) => ({ name, gifWidth, gifHeight });
const names = (columns: [{ name: string }[], { name: string }[]]) => columns.map((column) => column.map((g) => g.name));

describe('dealGifColumns', () => {
  it.each([
    ['square, tall, square go left, right, left', [gif('a', 100, 100), gif('b', 100, 200), gif('c', 100, 100)], [['a', 'c'], ['b']]],
    ['equal heights alternate, left first', [gif('a', 1, 1), gif('b', 1, 1), gif('c', 1, 1), gif('d', 1, 1)], [['a', 'c'], ['b', 'd']]],
    ['a tall first GIF lets three wide ones go right', [gif('a', 100, 400), gif('b', 200, 100), gif('c', 200, 100), gif('d', 200, 100)], [['a'], ['b', 'c', 'd']]],
    ['a GIF without a size counts as square', [gif('a', 0, 0), gif('b', 100, 100), gif('c', 100, 100)], [['a', 'c'], ['b']]],
    ['nothing', [], [[], []]],
  ])('%s', (_case, gifs, expected) => {
    expect(names(dealGifColumns(gifs))).toEqual(expected);
  });
});
