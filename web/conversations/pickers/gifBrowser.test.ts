import { describe, expect, it } from 'vitest';
import {
  gifAreaText,
  gifBrowserReducer,
  gifRequestPath,
  initialGifBrowser,
  nextPageToLoad,
  type GifBrowserEvent,
  type GifBrowserState,
  type GifRequest,
} from './gifBrowser';
import type { GifItem } from './gifItem';

const gif = (id: string): GifItem => ({ id, altText: id, gifUrl: `p/${id}`, gifFullUrl: `f/${id}`, gifWidth: 1, gifHeight: 1 });
const request = (seq: number, page = 1, tab: GifRequest['tab'] = 'trending', query = ''): GifRequest => ({ seq, tab, query, page });
const answer = (req: GifRequest, ids: string[], hasMore = true): GifBrowserEvent => ({
  type: 'answered',
  request: req,
  answer: { results: ids.map(gif), hasMore },
});

function run(events: GifBrowserEvent[]): GifBrowserState {
  return events.reduce(gifBrowserReducer, initialGifBrowser());
}

const ids = (state: GifBrowserState) => state.results.map((g) => g.id);

describe('gifBrowserReducer', () => {
  it.each<[string, GifBrowserEvent[], string[], Partial<GifBrowserState>]>([
    ['page 1 replaces the results', [{ type: 'load-started', request: request(1) }, answer(request(1), ['a', 'b'])], ['a', 'b'], { page: 1, hasMore: true, loadingFirst: false, pending: null }],
    [
      'a later page appends',
      [{ type: 'load-started', request: request(1) }, answer(request(1), ['a']), { type: 'load-started', request: request(2, 2) }, answer(request(2, 2), ['b'], false)],
      ['a', 'b'],
      { page: 2, hasMore: false, loadingNext: false },
    ],
    [
      'a failure leaves the results and ends the load',
      [{ type: 'load-started', request: request(1) }, answer(request(1), ['a']), { type: 'load-started', request: request(2, 2) }, { type: 'failed', request: request(2, 2) }],
      ['a'],
      { page: 1, loadingNext: false, pending: null },
    ],
    [
      'an answer to a superseded load is dropped',
      [{ type: 'load-started', request: request(1) }, { type: 'load-started', request: request(2) }, answer(request(1), ['old']), answer(request(2), ['new'])],
      ['new'],
      {},
    ],
    [
      'an answer to an earlier load does not end the newer one',
      [{ type: 'load-started', request: request(1) }, { type: 'load-started', request: request(2) }, answer(request(1), ['old'])],
      [],
      { loadingFirst: true },
    ],
    [
      'a failure of an earlier load does not end the newer one',
      [{ type: 'load-started', request: request(1) }, { type: 'load-started', request: request(2) }, { type: 'failed', request: request(1) }],
      [],
      { loadingFirst: true },
    ],
    [
      'an answer for a query that was typed over is dropped',
      [{ type: 'typed', query: 'do' }, { type: 'load-started', request: request(1, 1, 'search', 'do') }, { type: 'typed', query: 'dog' }, answer(request(1, 1, 'search', 'do'), ['do'])],
      [],
      { loadingFirst: false, query: 'dog' },
    ],
    [
      'a trending answer that arrives after typing began is dropped',
      [{ type: 'load-started', request: request(1) }, { type: 'typed', query: 'd' }, answer(request(1), ['t'])],
      [],
      { tab: 'search' },
    ],
    [
      'a next page that arrives on the saved tab is dropped',
      [{ type: 'load-started', request: request(1) }, answer(request(1), ['a']), { type: 'load-started', request: request(2, 2) }, { type: 'tab', tab: 'favorites' }, answer(request(2, 2), ['b'])],
      ['a'],
      { tab: 'favorites', loadingNext: false, page: 1 },
    ],
    [
      'a trending answer after a switch to search is dropped',
      [{ type: 'load-started', request: request(1) }, { type: 'tab', tab: 'search' }, answer(request(1), ['t'])],
      [],
      { tab: 'search', loadingFirst: false },
    ],
    ['switching to trending clears the results', [{ type: 'load-started', request: request(1) }, answer(request(1), ['a']), { type: 'tab', tab: 'trending' }], [], { page: 1, hasMore: false }],
    ['switching to the saved GIFs keeps the results', [{ type: 'load-started', request: request(1) }, answer(request(1), ['a']), { type: 'tab', tab: 'favorites' }], ['a'], {}],
    ['typing switches to search', [{ type: 'typed', query: 'cat' }], [], { tab: 'search', query: 'cat' }],
  ])('%s', (_case, events, expectedIds, expected) => {
    const state = run(events);
    expect(ids(state)).toEqual(expectedIds);
    expect(state).toMatchObject(expected);
  });
});

describe('gifRequestPath', () => {
  it.each([
    ['trending', request(1, 1, 'trending', 'dog'), '/api/gifs/trending?page=1&per_page=20'],
    ['search with a query, encoded as typed', request(1, 2, 'search', ' big dog&co'), '/api/gifs/search?q=%20big%20dog%26co&page=2&per_page=20'],
    ['search with a blank query asks for trending', request(1, 1, 'search', '  '), '/api/gifs/trending?page=1&per_page=20'],
  ])('%s', (_case, req, path) => {
    expect(gifRequestPath(req)).toBe(path);
  });
});

describe('nextPageToLoad', () => {
  const loaded = run([{ type: 'load-started', request: request(1) }, answer(request(1), ['a'])]);
  it.each<[string, GifBrowserState, number, number | null]>([
    ['near the end with more to come', loaded, 79, 2],
    ['not 80 px or more from the end', loaded, 80, null],
    ['not without more to come', { ...loaded, hasMore: false }, 0, null],
    ['not while a page loads', gifBrowserReducer(loaded, { type: 'load-started', request: request(2, 2) }), 0, null],
    ['not on the saved tab', { ...loaded, tab: 'favorites' }, 0, null],
  ])('%s', (_case, state, remaining, page) => {
    expect(nextPageToLoad(state, remaining)).toBe(page);
  });
});

describe('gifAreaText', () => {
  const base = initialGifBrowser();
  it.each<[string, Partial<GifBrowserState>, number, string | null]>([
    ['loading the first page', { loadingFirst: true }, 0, 'Loading…'],
    ['results', { results: [gif('a')] }, 0, null],
    ['no trending results', {}, 0, 'No GIFs available.'],
    ['no search results', { tab: 'search', query: 'dog' }, 0, 'No results.'],
    ['search tab with a blank query', { tab: 'search', query: ' ' }, 0, 'No GIFs available.'],
    ['no saved GIFs', { tab: 'favorites', loadingFirst: true }, 0, 'No saved GIFs yet. Star a GIF to save it here.'],
    ['saved GIFs', { tab: 'favorites' }, 2, null],
  ])('%s', (_case, state, saved, text) => {
    expect(gifAreaText({ ...base, ...state }, saved)).toBe(text);
  });
});
