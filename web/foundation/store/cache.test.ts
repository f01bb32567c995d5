import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readCacheSync, resetStorageBudgetForTests, STORAGE_BUDGET, storedSize, writeCache } from './cache';

/** A local storage that holds `quota` bytes, counted the way the web view counts them. */
class QuotaStorage implements Storage {
  private items = new Map<string, string>();
  constructor(private readonly quota: number) {}
  get length() {
    return this.items.size;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    let used = storedSize(key, value);
    for (const [k, v] of this.items) if (k !== key) used += storedSize(k, v);
    if (used > this.quota) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    this.items.set(key, value);
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  clear() {
    this.items.clear();
  }
}

const MiB = 1024 * 1024;
const ME = 'M'.repeat(43);
const channels = (server: string) => `channels-cache:${ME}:${server}`;
const members = (server: string) => `members-cache:${ME}:${server}`;
const text = (bytes: number) => 'x'.repeat(bytes);

let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  vi.stubGlobal('localStorage', new QuotaStorage(5 * MiB));
  resetStorageBudgetForTests();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("servers' copies", () => {
  it.each<[string, [string, number][], string, number, boolean]>([
    ["a server's lists within its budget", [], members('https://a'), 900 * 1024, true],
    ["a server's lists over its budget", [], members('https://a'), STORAGE_BUDGET.perServer + 1, false],
    ['its members over its budget beside its channels', [[channels('https://a'), 600 * 1024]], members('https://a'), 500 * 1024, false],
    ['another server beside them', [[channels('https://a'), 600 * 1024]], members('https://b'), 500 * 1024, true],
    ['all copies over their budget', [[members('https://a'), 1000 * 1024], [members('https://b'), 1000 * 1024], [members('https://c'), 1000 * 1024]], members('https://d'), 100 * 1024, false],
    ['a profile counted with the server that answered it', [[channels('https://a'), 1000 * 1024]], 'user:somebody', 100 * 1024, false],
  ])('%s', (_case, before, key, bytes, kept) => {
    for (const [other, size] of before) expect(writeCache(other, text(size))).toBe(true);
    const value = key.startsWith('user:') ? JSON.stringify({ user: { pfp: text(bytes) }, cachedAt: 1, serverUrl: 'https://a' }) : text(bytes);
    expect(writeCache(key, value)).toBe(kept);
    expect(readCacheSync(key) === value).toBe(kept);
    expect(warn).toHaveBeenCalledTimes(kept ? 0 : 1);
  });

  it('a refused copy takes the older one under its key with it', () => {
    writeCache(members('https://a'), '[]');
    writeCache(members('https://a'), text(STORAGE_BUDGET.perServer + 1));
    expect(readCacheSync(members('https://a'))).toBeNull();
  });

  it('copies written before the budget existed are counted too', () => {
    localStorage.setItem(members('https://a'), text(2 * MiB));
    localStorage.setItem(members('https://b'), text(900 * 1024));
    expect(writeCache(members('https://c'), text(200 * 1024))).toBe(false);
  });
});

describe("the user's own data", () => {
  it("makes room by dropping servers' copies, largest first", () => {
    // As an earlier version could have left it: servers' copies filling the storage.
    localStorage.setItem(members('https://a'), text(3 * MiB));
    localStorage.setItem(channels('https://b'), text(2 * MiB - 1000));
    const draft = JSON.stringify({ title: 'Crash', description: 'é'.repeat(1488) });
    expect(writeCache('vostral-bug-report-draft', draft)).toBe(true);
    expect(readCacheSync('vostral-bug-report-draft')).toBe(draft);
    expect(readCacheSync(members('https://a'))).toBeNull();
    expect(readCacheSync(channels('https://b'))).not.toBeNull();
    expect(error).not.toHaveBeenCalled();
  });

  it('a write that cannot be made is logged as an error, never dropped in silence', () => {
    localStorage.setItem('key-bindings', text(5 * MiB - 100));
    expect(writeCache('vostral-bug-report-draft', text(1000))).toBe(false);
    expect(error).toHaveBeenCalledWith(expect.stringContaining('Could not save "vostral-bug-report-draft"'));
  });
});
