// One paged list of the Log Browser, newest first. It starts over whenever the server, the list or
// the query changes; an answer is applied only while the query it was asked for is still the
// current one, so an answer that arrives late for an older filter, tab or server is dropped.

import { useCallback, useEffect, useRef, useState } from 'react';
import { mergeAuditPage } from '../audit/auditPaging';
import { adminRequest } from '../common/adminRequests';
import { logPagePath, type LogList, type LogQuery } from './logModel';

export interface PagedLog<T> {
  rows: T[];
  loading: boolean;
  loadingMore: boolean;
  forbidden: boolean;
  /** The server's explanation of a refused filter. */
  error: string | null;
  /** The first page could not be had (the request failed or the answer was unusable). */
  failed: boolean;
  /** The last "Load more" could not be had; the rows held stay. */
  moreFailed: boolean;
  hasMore: boolean;
  loadMore(): void;
  retry(): void;
}

interface PageState<T> {
  rows: T[];
  loading: boolean;
  loadingMore: boolean;
  forbidden: boolean;
  error: string | null;
  failed: boolean;
  moreFailed: boolean;
  hasMore: boolean;
}

export type PageOutcome<T> =
  | { kind: 'forbidden' }
  | { kind: 'refused'; error: string | null }
  | { kind: 'failed' }
  | { kind: 'rows'; rows: T[] };

export const INVALID_FILTER = 'Invalid filter.';

function startState<T>(): PageState<T> {
  return { rows: [], loading: true, loadingMore: false, forbidden: false, error: null, failed: false, moreFailed: false, hasMore: false };
}

/** The list after the answer to the first page (`first`) or to a later one arrived. */
export function applyPage<T extends { id: string | number }>(now: PageState<T>, outcome: PageOutcome<T>, first: boolean): PageState<T> {
  const settled = { ...now, loading: false, loadingMore: false };
  switch (outcome.kind) {
    case 'forbidden':
      return { ...settled, forbidden: true, error: null };
    case 'refused':
      return { ...settled, forbidden: false, error: outcome.error ?? INVALID_FILTER, rows: [], hasMore: false };
    case 'failed':
      return first ? { ...settled, failed: true } : { ...settled, moreFailed: true };
    default: {
      const merged = mergeAuditPage(first ? [] : now.rows, outcome.rows, first);
      return { ...settled, forbidden: false, error: null, failed: false, moreFailed: false, rows: merged.entries, hasMore: merged.hasMore };
    }
  }
}

/** Asks for one page and says what came of it; never throws. */
export async function fetchLogPage<T>(serverUrl: string, list: LogList<T>, query: LogQuery, before?: string): Promise<PageOutcome<T>> {
  try {
    const answer = await adminRequest(serverUrl, logPagePath(list.path, query, before));
    if (answer.status === 403) return { kind: 'forbidden' };
    if (answer.status === 400) return { kind: 'refused', error: answer.error };
    const rows = answer.ok ? list.read(answer.body) : null;
    return rows ? { kind: 'rows', rows } : { kind: 'failed' };
  } catch {
    return { kind: 'failed' };
  }
}

export function usePagedLog<T extends { id: string | number }>(serverUrl: string, list: LogList<T>, query: LogQuery): PagedLog<T> {
  const queryText = JSON.stringify(query);
  const [state, setState] = useState<PageState<T>>(startState);
  // Bumped by every start; an answer carries the value of its start and is dropped once it differs.
  const run = useRef(0);
  const held = useRef(state);
  held.current = state;

  const fetchPage = useCallback(
    async (before: string | undefined, mine: number) => {
      const outcome = await fetchLogPage(serverUrl, list, JSON.parse(queryText) as LogQuery, before);
      if (mine !== run.current) return;
      setState((now) => applyPage(now, outcome, before === undefined));
    },
    [serverUrl, list, queryText],
  );

  const start = useCallback(() => {
    const mine = ++run.current;
    setState(startState());
    void fetchPage(undefined, mine);
  }, [fetchPage]);

  useEffect(() => {
    start();
    return () => {
      run.current++;
    };
  }, [start]);

  const loadMore = useCallback(() => {
    const now = held.current;
    const last = now.rows[now.rows.length - 1];
    if (!last || now.loadingMore || now.loading) return;
    setState((s) => ({ ...s, loadingMore: true, moreFailed: false }));
    void fetchPage(list.cursor(last), run.current);
  }, [fetchPage, list]);

  return { ...state, loadMore, retry: start };
}
