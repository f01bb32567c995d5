import { describe, expect, it } from 'vitest';
import { ByteLru } from './byteLru';

function lru(maxBytes: number) {
  const evicted: string[] = [];
  const cache = new ByteLru<string, string>(maxBytes, (value) => evicted.push(value));
  return { cache, evicted };
}

describe('ByteLru', () => {
  it('keeps entries while the bytes fit', () => {
    const { cache, evicted } = lru(10);
    cache.set('a', 'A', 4);
    cache.set('b', 'B', 6);
    expect(cache.bytes).toBe(10);
    expect(evicted).toEqual([]);
    expect(cache.get('a')).toBe('A');
  });

  it.each([
    // [operations, evicted, kept]
    [['a:4', 'b:4', 'c:4'], ['A'], ['b', 'c']],
    [['a:4', 'b:4', 'get a', 'c:4'], ['B'], ['a', 'c']],
    [['a:4', 'b:4', 'c:9'], ['A', 'B'], ['c']],
    [['a:4', 'b:4', 'c:11'], ['A', 'B', 'C'], []],
    [['a:4', 'pin a', 'b:4', 'c:4'], ['B'], ['a', 'c']],
    [['a:4', 'pin a', 'b:4', 'c:11'], ['B', 'C'], ['a']],
    [['a:4', 'pin a', 'b:8'], ['B'], ['a']],
    [['a:4', 'pin a', 'b:8!'], [], ['a', 'b']],
    [['a:4', 'pin a', 'b:8!', 'release a'], ['A'], ['b']],
    [['a:4', 'pin a', 'pin a', 'b:8!', 'release a'], [], ['a', 'b']],
    [['a:4', 'b:8!', 'c:1'], ['A'], ['b', 'c']],
  ])('%j evicts %j ("!" stores pinned)', (operations, expectedEvicted, kept) => {
    const { cache, evicted } = lru(10);
    for (const op of operations) {
      if (op.startsWith('get ')) cache.get(op.slice(4));
      else if (op.startsWith('pin ')) cache.retain(op.slice(4));
      else if (op.startsWith('release ')) cache.release(op.slice(8));
      else {
        const [key, bytes] = op.split(':') as [string, string];
        cache.set(key, key.toUpperCase(), parseInt(bytes, 10), { pin: bytes.endsWith('!') });
      }
    }
    expect(evicted).toEqual(expectedEvicted);
    expect(['a', 'b', 'c'].filter((key) => cache.has(key))).toEqual(kept);
  });

  it('replacing a value evicts the old one and keeps its pins; storing the same value does not', () => {
    const { cache, evicted } = lru(10);
    cache.set('a', 'A1', 2, { pin: true });
    cache.set('a', 'A2', 3);
    expect(evicted).toEqual(['A1']);
    expect(cache.bytes).toBe(3);
    cache.set('b', 'B', 9);
    expect(cache.has('a')).toBe(true);
    expect(evicted).toEqual(['A1', 'B']);
    cache.set('a', 'A2', 3);
    expect(evicted).toEqual(['A1', 'B']);
  });

  it('a pinned new entry larger than the budget stays until released', () => {
    const { cache, evicted } = lru(10);
    cache.set('big', 'BIG', 50, { pin: true });
    expect(cache.has('big')).toBe(true);
    cache.release('big');
    expect(evicted).toEqual(['BIG']);
    expect(cache.bytes).toBe(0);
  });

  it('retain and release of an unknown key do nothing', () => {
    const { cache } = lru(10);
    expect(cache.retain('x')).toBe(false);
    cache.release('x');
    expect(cache.size).toBe(0);
  });
});
