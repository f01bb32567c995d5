import { describe, expect, it } from 'vitest';
import { readGifItem, readGifPage } from './gifItem';

const FULL = { id: 'g1', altText: 'cat', gifUrl: 'https://g.test/p.gif', gifFullUrl: 'https://g.test/f.gif', gifWidth: 200, gifHeight: 100 };

describe('readGifItem', () => {
  it.each<[string, unknown, unknown]>([
    ['the six fields', FULL, FULL],
    ['only the six fields', { ...FULL, rating: 'g', tags: ['x'] }, FULL],
    ['a numeric id as text', { ...FULL, id: 7 }, { ...FULL, id: '7' }],
    ['no alt text as empty', { ...FULL, altText: undefined }, { ...FULL, altText: '' }],
    ['no full address', { ...FULL, gifFullUrl: '' }, null],
    ['no size', { ...FULL, gifWidth: '200' }, null],
    ['no object', 'gif', null],
  ])('%s', (_case, value, expected) => {
    expect(readGifItem(value)).toEqual(expected);
  });
});

describe('readGifPage', () => {
  it.each<[string, unknown, unknown]>([
    ['results and more to come', { results: [FULL], hasMore: true }, { results: [FULL], hasMore: true }],
    ['broken records left out', { results: [FULL, { id: 'x' }], hasMore: false }, { results: [FULL], hasMore: false }],
    ['no hasMore as false', { results: [] }, { results: [], hasMore: false }],
    ['no results list', { hasMore: true }, null],
    ['a list', [FULL], null],
  ])('%s', (_case, value, expected) => {
    expect(readGifPage(value)).toEqual(expected);
  });
});
