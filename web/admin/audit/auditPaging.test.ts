import { describe, expect, it } from 'vitest';
import type { AuditEntry } from './auditFormat';
import { AUDIT_PAGE_SIZE, auditPagePath, mergeAuditPage, readAuditPage } from './auditPaging';

const at = (id: string, timestamp: string): AuditEntry => ({
  id,
  activityName: 'kick',
  actor: { publicKey: 'K', username: 'Ann' },
  target: null,
  reason: null,
  metadata: null,
  timestamp,
});

/** `n` entries with ids prefix0.. and the same time. */
const run = (prefix: string, n: number, timestamp: string) => Array.from({ length: n }, (_, i) => at(`${prefix}${i}`, timestamp));

describe('auditPagePath', () => {
  it.each([
    [undefined, '/history'],
    ['2026-03-01T12:00:00.000Z', '/history?before=2026-03-01T12%3A00%3A00.000Z&inclusive=true'],
    ['a+b&c', '/history?before=a%2Bb%26c&inclusive=true'],
  ])('before %s asks %s', (before, path) => expect(auditPagePath(before)).toBe(path));
});

describe('mergeAuditPage', () => {
  const T1 = '2026-03-01T12:00:01.000Z';
  const T0 = '2026-03-01T12:00:00.000Z';

  it.each<[string, AuditEntry[], AuditEntry[], boolean, string[], boolean]>([
    ['first full page replaces what is held', [at('old', T1)], run('a', AUDIT_PAGE_SIZE, T1), true, run('a', AUDIT_PAGE_SIZE, T1).map((e) => e.id), true],
    ['first short page is the last', [], [at('a', T1)], true, ['a'], false],
    ['first empty page', [], [], true, [], false],
    ['an empty next page keeps the entries and ends', [at('a', T1)], [], false, ['a'], false],
    [
      'the boundary entries already held are dropped by id, the new ones appended',
      [...run('x', 48, T1), at('b0', T0), at('b1', T0)],
      [at('b0', T0), at('b1', T0), at('b2', T0), at('c', '2026-03-01T11:00:00.000Z')],
      false,
      [...run('x', 48, T1).map((e) => e.id), 'b0', 'b1', 'b2', 'c'],
      false,
    ],
    ['a full page of held entries brings nothing and ends', run('a', AUDIT_PAGE_SIZE, T0), run('a', AUDIT_PAGE_SIZE, T0), false, run('a', AUDIT_PAGE_SIZE, T0).map((e) => e.id), false],
    ['a full page with one new entry may have more', run('a', AUDIT_PAGE_SIZE, T0), [...run('a', AUDIT_PAGE_SIZE - 1, T0), at('n', T0)], false, [...run('a', AUDIT_PAGE_SIZE, T0).map((e) => e.id), 'n'], true],
    ['an id twice in one page is kept once', [], [at('a', T0), at('a', T0)], false, ['a'], false],
  ])('%s', (_name, held, page, first, ids, hasMore) => {
    const merged = mergeAuditPage(held, page, first);
    expect(merged.entries.map((e) => e.id)).toEqual(ids);
    expect(merged.hasMore).toBe(hasMore);
  });

  it('paging a log whose boundary time spans two pages lists every entry once', () => {
    // 120 entries, the 40 around the first page boundary (index 30..69) sharing one time.
    const minutesBefore = (hour: number, minutes: number) => new Date(Date.UTC(2026, 2, 1, hour) - minutes * 60_000).toISOString();
    const log = Array.from({ length: 120 }, (_, i) =>
      at(`e${i}`, i < 30 ? minutesBefore(12, i) : i < 70 ? '2026-03-01T10:00:00.000Z' : minutesBefore(9, i - 70)),
    );
    const serve = (before?: string) => (before === undefined ? log : log.filter((e) => e.timestamp <= before)).slice(0, AUDIT_PAGE_SIZE);
    let state = mergeAuditPage([], serve(), true);
    let guard = 0;
    while (state.hasMore && guard++ < 10) state = mergeAuditPage(state.entries, serve(state.entries[state.entries.length - 1]!.timestamp), false);
    expect(state.entries.map((e) => e.id)).toEqual(log.map((e) => e.id));
  });
});

describe('readAuditPage', () => {
  it('keeps well-formed entries and skips the rest; non-arrays are no page', () => {
    expect(readAuditPage({ entries: [] })).toBeNull();
    const page = readAuditPage([
      { id: 'a', activityName: 'kick', actor: { publicKey: 'K', username: 'Ann' }, target: { publicKey: 'T' }, reason: 'r', metadata: { x: 1 }, timestamp: 't' },
      { id: 'b', activityName: 'kick', actor: null, timestamp: 't' },
      { id: 3, activityName: 'kick', actor: { publicKey: 'K' }, timestamp: 't' },
      'junk',
    ]);
    expect(page).toEqual([
      { id: 'a', activityName: 'kick', actor: { publicKey: 'K', username: 'Ann' }, target: { publicKey: 'T', username: null }, reason: 'r', metadata: { x: 1 }, timestamp: 't' },
    ]);
  });
});
