// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore, loadCachedDirectMessages } from './appStore';

const LONE = '\uD800';

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('stored copies of server data at start', () => {
  it.each<[string, string, unknown, string, unknown]>([
    [
      'emoji sets with junk emojis',
      'emoji-cache',
      { s: { version: 'v1', list: [null, { name: 'cat', url: '/cat.png' }, { name: {}, url: 1 }] }, t: null, u: { list: [] } },
      'customEmojis',
      { s: { version: 'v1', list: [{ name: 'cat', url: '/cat.png' }] } },
    ],
    ['emoji sets as a list', 'emoji-cache', [null], 'customEmojis', {}],
    [
      'collapsed groups with junk ids',
      'collapsed-group-ids',
      { s: ['g1', null, { id: 'g2' }], t: 'g3' },
      'collapsedGroupIds',
      { s: ['g1'] },
    ],
  ])('%s: only what passes is used, and the copy is rewritten', (_name, key, storedValue, field, kept) => {
    localStorage.setItem(key, JSON.stringify(storedValue));
    const state = createAppStore().getState() as unknown as Record<string, unknown>;
    expect(state[field]).toEqual(kept);
    if (!Array.isArray(storedValue)) expect(JSON.parse(localStorage.getItem(key)!)).toEqual(kept);
  });

  it('leaves a copy that passes untouched', () => {
    const text = JSON.stringify({ s: { list: [{ url: '/cat.png', name: 'cat', extra: 1 }], version: 'v1' } });
    localStorage.setItem('emoji-cache', text);
    const writes = vi.spyOn(Storage.prototype, 'setItem');
    expect(createAppStore().getState().customEmojis).toEqual(JSON.parse(text));
    expect(writes).not.toHaveBeenCalled();
  });
});

describe('loadCachedDirectMessages', () => {
  const message = { id: 1, senderId: 'a', recipientId: 'b', content: 'hi', timestamp: 't', signature: 's' };

  it.each<[string, unknown, unknown[]]>([
    ['[null]', [null], []],
    ['junk around a message', [null, 5, message, { ...message, content: {} }, { ...message, senderId: `x${LONE}` }], [message]],
    ['an object', { messages: [message] }, []],
  ])('%s keeps only the messages that pass and rewrites the copy', async (_name, storedValue, kept) => {
    localStorage.setItem('dm-history:b', JSON.stringify(storedValue));
    await expect(loadCachedDirectMessages('b')).resolves.toEqual(kept);
    expect(JSON.parse(localStorage.getItem('dm-history:b')!)).toEqual(kept);
  });

  it('keeps a passing copy as it is', async () => {
    const text = JSON.stringify([message]);
    localStorage.setItem('dm-history:b', text);
    await expect(loadCachedDirectMessages('b')).resolves.toEqual([message]);
    expect(localStorage.getItem('dm-history:b')).toBe(text);
  });
});
