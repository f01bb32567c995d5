import { describe, expect, it } from 'vitest';
import { LOG_PAGE_SIZE } from './logModel';
import { applyPage, INVALID_FILTER, type PageOutcome } from './usePagedLog';

type Row = { id: string; timestamp: string };
const row = (id: string): Row => ({ id, timestamp: '2026-03-01T12:00:00.000Z' });
const ids = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => row(`${prefix}${i}`));

const held = {
  rows: [row('a'), row('b')],
  loading: false,
  loadingMore: true,
  forbidden: false,
  error: null as string | null,
  failed: false,
  moreFailed: false,
  hasMore: true,
};

describe('applyPage', () => {
  it.each<[string, PageOutcome<Row>, boolean, Partial<typeof held> & { ids?: string[] }]>([
    ['a full first page replaces the rows and may have more', { kind: 'rows', rows: ids('x', LOG_PAGE_SIZE) }, true, { hasMore: true, ids: ids('x', LOG_PAGE_SIZE).map((r) => r.id) }],
    ['a short first page is the last', { kind: 'rows', rows: [row('x')] }, true, { hasMore: false, ids: ['x'] }],
    ['a later page adds only the rows not held (the inclusive boundary)', { kind: 'rows', rows: [row('b'), row('c')] }, false, { hasMore: false, ids: ['a', 'b', 'c'] }],
    ['a full later page of rows already held ends the paging', { kind: 'rows', rows: Array.from({ length: LOG_PAGE_SIZE }, (_, i) => row(i % 2 ? 'b' : 'a')) }, false, { hasMore: false, ids: ['a', 'b'] }],
    ['403: forbidden, the rows stay', { kind: 'forbidden' }, false, { forbidden: true, ids: ['a', 'b'] }],
    ['400 with an explanation: shown, no rows, no more', { kind: 'refused', error: 'bad field' }, true, { error: 'bad field', hasMore: false, ids: [] }],
    ['400 without one', { kind: 'refused', error: null }, true, { error: INVALID_FILTER, ids: [] }],
    ['a failed first page is a failure, not an empty list', { kind: 'failed' }, true, { failed: true, moreFailed: false }],
    ['a failed later page keeps the rows', { kind: 'failed' }, false, { failed: false, moreFailed: true, ids: ['a', 'b'] }],
  ])('%s', (_name, outcome, first, expected) => {
    const next = applyPage(held, outcome, first);
    const { ids: rowIds, ...fields } = expected;
    expect(next).toMatchObject({ ...fields, loading: false, loadingMore: false });
    if (rowIds) expect(next.rows.map((r) => r.id)).toEqual(rowIds);
  });
});
