import { describe, expect, it } from 'vitest';
import {
  canGoBack,
  canGoForward,
  endPendingStep,
  recordVisit,
  startHistory,
  stepHistory,
  type HistoryEntry,
  type NavigationHistory,
} from './navigationHistory';

const A = 'https://a.example';
const B = 'https://b.example';

const e = (server: string | null, channel: string | null): HistoryEntry => ({ server, channel });

function visits(start: NavigationHistory, ...list: HistoryEntry[]): NavigationHistory {
  return list.reduce((h, visit) => recordVisit(h, visit, false), start);
}

const loaded: Record<string, string[]> = { [A]: ['a1', 'a2'], [B]: ['b1'] };
const loadedIds = (server: string) => loaded[server] ?? [];

describe('recordVisit', () => {
  it('records a selection once', () => {
    const h = visits(startHistory(A, 'a1'), e(A, 'a2'), e(A, 'a2'));
    expect(h.entries).toEqual([e(A, 'a1'), e(A, 'a2')]);
    expect(h.index).toBe(1);
  });

  it('returns the same history when the visit is the current entry', () => {
    const h = startHistory(A, 'a1');
    expect(recordVisit(h, e(A, 'a1'), false)).toBe(h);
  });

  it('a server shown before its channels is completed by its first channel', () => {
    const h = visits(startHistory(null, null), e(A, null), e(A, 'a1'));
    expect(h.entries).toEqual([e(null, null), e(A, 'a1')]);
  });

  it('a new selection after a step back drops the forward entries', () => {
    const h = visits(startHistory(A, 'a1'), e(A, 'a2'), e(B, 'b1'));
    const back = stepHistory(h, -1, B, loadedIds)!.history;
    expect(back.index).toBe(1);
    const after = recordVisit(recordVisit(back, e(A, 'a2'), false), e(A, 'a1'), false);
    expect(after.entries).toEqual([e(A, 'a1'), e(A, 'a2'), e(A, 'a1')]);
    expect(canGoForward(after)).toBe(false);
  });

  it.each([
    { name: 'nothing recorded while waiting without a channel', visit: e(B, null), knownEmpty: false, pending: B },
    { name: 'a channel ends the wait without a record', visit: e(B, 'b1'), knownEmpty: false, pending: null },
    { name: 'an empty channel list ends the wait', visit: e(B, null), knownEmpty: true, pending: null },
  ])('pending step: $name', ({ visit, knownEmpty, pending }) => {
    const waiting: NavigationHistory = { entries: [e(A, 'a1'), e(B, 'b9')], index: 1, pendingServer: B };
    const h = recordVisit(waiting, visit, knownEmpty);
    expect(h.entries).toEqual(waiting.entries);
    expect(h.index).toBe(1);
    expect(h.pendingServer).toBe(pending);
  });

  it('a visit to another server records while a step waits', () => {
    const waiting: NavigationHistory = { entries: [e(A, 'a1'), e(B, 'b9')], index: 1, pendingServer: B };
    const h = recordVisit(waiting, e(A, 'a2'), false);
    expect(h.entries.at(-1)).toEqual(e(A, 'a2'));
    expect(h.pendingServer).toBe(B);
  });
});

describe('stepHistory', () => {
  const h = visits(startHistory(A, 'a1'), e(A, 'a2'), e(B, 'b1'));

  it('does nothing at either end', () => {
    expect(stepHistory(startHistory(A, 'a1'), -1, A, loadedIds)).toBeNull();
    expect(stepHistory(h, 1, B, loadedIds)).toBeNull();
  });

  it.each([
    { name: 'same server, loaded channel', from: { ...h, index: 1 }, delta: -1, active: A, entry: e(A, 'a1'), pending: false },
    { name: 'another server waits even when loaded', from: h, delta: -1, active: B, entry: e(A, 'a2'), pending: true },
    { name: 'a channel not loaded waits', from: { entries: [e(B, 'b9'), e(B, 'b1')], index: 1, pendingServer: null }, delta: -1, active: B, entry: e(B, 'b9'), pending: true },
    { name: 'the direct-message view never waits', from: { entries: [e(null, null), e(A, 'a1')], index: 1, pendingServer: null }, delta: -1, active: A, entry: e(null, null), pending: false },
  ] as const)('$name', ({ from, delta, active, entry, pending }) => {
    const step = stepHistory(from, delta, active, loadedIds)!;
    expect(step.entry).toEqual(entry);
    expect(step.pending).toBe(pending);
    expect(step.history.index).toBe(from.index + delta);
    expect(step.history.pendingServer).toBe(pending ? entry.server : null);
  });

  it('tells whether a step exists', () => {
    expect(canGoBack(h)).toBe(true);
    expect(canGoForward(h)).toBe(false);
    const back = stepHistory(h, -1, B, loadedIds)!.history;
    expect(canGoForward(back)).toBe(true);
  });
});

describe('endPendingStep', () => {
  it('ends only the wait for that server', () => {
    const waiting: NavigationHistory = { entries: [e(A, 'a1')], index: 0, pendingServer: B };
    expect(endPendingStep(waiting, A)).toBe(waiting);
    expect(endPendingStep(waiting, B).pendingServer).toBeNull();
  });
});
