// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ServerUpdateStatus } from '../../foundation/model';
import { parseUpdateStatus, runServerUpdate, SERVER_UPDATE_DEADLINE_MS, SERVER_UPDATE_POLL_MS } from './serverUpdateFlow';

/** A server whose status reads answer from a list (the last answer repeats). */
function harness(reads: (string | null)[], restart: () => Promise<boolean> = async () => true) {
  const statuses: ServerUpdateStatus[] = [];
  const logged: string[] = [];
  let readCount = 0;
  const run = () =>
    runServerUpdate({
      readStatus: async () => reads[Math.min(readCount++, reads.length - 1)] ?? null,
      requestRestart: restart,
      setStatus: (status) => statuses.push(status),
      now: () => Date.now(),
      schedule: (fn, ms) => void setTimeout(fn, ms),
      log: (message) => logged.push(message),
    });
  return { statuses, logged, run, reads: () => readCount, last: () => statuses[statuses.length - 1] };
}

describe('runServerUpdate', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('polls every 5 s through the restart and ends done with the new version', async () => {
    const h = harness(['1.0', null, '1.0', '1.1']);
    await h.run();
    expect(h.last()).toEqual({ updating: true, doneVersion: null });
    await vi.advanceTimersByTimeAsync(SERVER_UPDATE_POLL_MS * 2);
    expect(h.last()).toEqual({ updating: true, doneVersion: null });
    await vi.advanceTimersByTimeAsync(SERVER_UPDATE_POLL_MS);
    expect(h.last()).toEqual({ updating: false, doneVersion: '1.1' });
    const reads = h.reads();
    await vi.advanceTimersByTimeAsync(SERVER_UPDATE_POLL_MS * 3);
    expect(h.reads()).toBe(reads);
  });

  it('gives up silently after 10 minutes without a changed version', async () => {
    const h = harness(['1.0']);
    await h.run();
    await vi.advanceTimersByTimeAsync(SERVER_UPDATE_DEADLINE_MS - SERVER_UPDATE_POLL_MS);
    expect(h.last()).toEqual({ updating: true, doneVersion: null });
    await vi.advanceTimersByTimeAsync(SERVER_UPDATE_POLL_MS * 2);
    expect(h.last()).toEqual({ updating: false, doneVersion: null });
    expect(h.logged).toEqual([]);
  });

  it('never reports an update when the version before the request was unknown', async () => {
    const h = harness([null, '1.0']);
    await h.run();
    await vi.advanceTimersByTimeAsync(SERVER_UPDATE_DEADLINE_MS + SERVER_UPDATE_POLL_MS * 2);
    expect(h.statuses.some((s) => s.doneVersion !== null)).toBe(false);
    expect(h.last()).toEqual({ updating: false, doneVersion: null });
  });

  it.each<[string, () => Promise<boolean>, string[]]>([
    ['refused', async () => false, []],
    ['failed', async () => Promise.reject(new Error('offline')), ['[updater] server install failed:']],
  ])('a %s request goes back to idle at once', async (_name, restart, logged) => {
    const h = harness(['1.0'], restart);
    await h.run();
    expect(h.statuses).toEqual([
      { updating: true, doneVersion: null },
      { updating: false, doneVersion: null },
    ]);
    expect(h.logged).toEqual(logged);
    await vi.advanceTimersByTimeAsync(SERVER_UPDATE_POLL_MS * 2);
    expect(h.reads()).toBe(1);
  });
});

describe('parseUpdateStatus', () => {
  it.each([
    [{ updateAvailable: true, latestVersion: '2', currentVersion: '1' }, { updateAvailable: true, latestVersion: '2', currentVersion: '1' }],
    [{ updateAvailable: 'yes', latestVersion: 2 }, { updateAvailable: false, latestVersion: null, currentVersion: null }],
    [null, { updateAvailable: false, latestVersion: null, currentVersion: null }],
  ])('%j', (body, expected) => expect(parseUpdateStatus(body)).toEqual(expected));
});
