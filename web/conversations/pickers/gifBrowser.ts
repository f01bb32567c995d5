// The GIF picker's browsing state: tab, query, results and paging. Every load is a request with
// its own number; an answer counts only while its request is the newest one and the picker still
// shows what it asked for (the same tab and query), so a slow answer to an earlier query, tab or
// page never overwrites what the user is looking at now.

import type { GifItem, GifPage } from './gifItem';

export type GifTab = 'trending' | 'search' | 'favorites';

export const GIF_PAGE_SIZE = 20;
export const SEARCH_DEBOUNCE_MS = 400;
/** A next page loads once less than this remains below the visible part. */
export const NEXT_PAGE_MARGIN = 80;

export interface GifRequest {
  seq: number;
  tab: GifTab;
  /** The query as typed when the load started. */
  query: string;
  page: number;
}

export interface GifBrowserState {
  tab: GifTab;
  query: string;
  results: GifItem[];
  page: number;
  hasMore: boolean;
  loadingFirst: boolean;
  loadingNext: boolean;
  /** The load whose answer is awaited, or null. */
  pending: GifRequest | null;
}

export type GifBrowserEvent =
  | { type: 'tab'; tab: GifTab }
  | { type: 'typed'; query: string }
  | { type: 'cleared' }
  | { type: 'load-started'; request: GifRequest }
  | { type: 'answered'; request: GifRequest; answer: GifPage }
  | { type: 'failed'; request: GifRequest };

export function initialGifBrowser(): GifBrowserState {
  return {
    tab: 'trending',
    query: '',
    results: [],
    page: 1,
    hasMore: false,
    loadingFirst: false,
    loadingNext: false,
    pending: null,
  };
}

/** Whether a load asks the search path: the "search" tab with a query that is not blank. */
export function searchesFor(tab: GifTab, query: string): boolean {
  return tab === 'search' && query.trim() !== '';
}

export function gifRequestPath(request: Pick<GifRequest, 'tab' | 'query' | 'page'>): string {
  const paging = `page=${request.page}&per_page=${GIF_PAGE_SIZE}`;
  return searchesFor(request.tab, request.query)
    ? `/api/gifs/search?q=${encodeURIComponent(request.query)}&${paging}`
    : `/api/gifs/trending?${paging}`;
}

function settled(state: GifBrowserState): GifBrowserState {
  return { ...state, pending: null, loadingFirst: false, loadingNext: false };
}

function cleared(state: GifBrowserState): GifBrowserState {
  return { ...settled(state), results: [], page: 1, hasMore: false };
}

export function gifBrowserReducer(state: GifBrowserState, event: GifBrowserEvent): GifBrowserState {
  switch (event.type) {
    case 'tab':
      // Whatever was loading belongs to the tab being left.
      return event.tab === 'favorites' ? { ...settled(state), tab: event.tab } : { ...cleared(state), tab: event.tab };
    case 'typed':
      return { ...state, tab: 'search', query: event.query };
    case 'cleared':
      return cleared(state);
    case 'load-started': {
      const first = event.request.page === 1;
      return { ...state, pending: event.request, loadingFirst: first, loadingNext: !first };
    }
    case 'answered': {
      if (state.pending?.seq !== event.request.seq) return state;
      const { request, answer } = event;
      if (request.tab !== state.tab || request.query !== state.query) return settled(state);
      return {
        ...settled(state),
        results: request.page === 1 ? answer.results : [...state.results, ...answer.results],
        hasMore: answer.hasMore,
        page: request.page,
      };
    }
    case 'failed':
      return state.pending?.seq === event.request.seq ? settled(state) : state;
  }
}

/** The next page to load for a scroll that left `remaining` px below the visible part, or null. */
export function nextPageToLoad(state: GifBrowserState, remaining: number): number | null {
  if (state.tab === 'favorites' || state.pending !== null || !state.hasMore) return null;
  return remaining < NEXT_PAGE_MARGIN ? state.page + 1 : null;
}

export const LOADING_TEXT = 'Loading…';
export const LOADING_MORE_TEXT = 'Loading more…';
export const NO_SAVED_GIFS_TEXT = 'No saved GIFs yet. Star a GIF to save it here.';
export const NO_RESULTS_TEXT = 'No results.';
export const NO_GIFS_TEXT = 'No GIFs available.';

/** The text shown in place of the columns, or null when the columns show. */
export function gifAreaText(state: GifBrowserState, savedCount: number): string | null {
  if (state.tab === 'favorites') return savedCount === 0 ? NO_SAVED_GIFS_TEXT : null;
  if (state.loadingFirst) return LOADING_TEXT;
  if (state.results.length > 0) return null;
  return searchesFor(state.tab, state.query) ? NO_RESULTS_TEXT : NO_GIFS_TEXT;
}

/** Whether "Loading more…" shows under the columns. */
export function showsLoadingMore(state: GifBrowserState): boolean {
  return state.tab !== 'favorites' && state.loadingNext;
}
