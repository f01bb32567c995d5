// A least-recently-used map bounded by the bytes of its values. Entries that a view still shows
// are pinned and never evicted; once released they become candidates again. Eviction calls
// `onEvict`, where object URLs are revoked.

interface Entry<V> {
  value: V;
  bytes: number;
  pins: number;
}

export class ByteLru<K, V> {
  // A Map iterates in insertion order; re-inserting on use keeps the least recent first.
  private readonly entries = new Map<K, Entry<V>>();
  private total = 0;

  constructor(
    readonly maxBytes: number,
    private readonly onEvict: (value: V, key: K) => void = () => {},
  ) {}

  get size(): number {
    return this.entries.size;
  }

  /** Bytes held, pinned entries included. */
  get bytes(): number {
    return this.total;
  }

  has(key: K): boolean {
    return this.entries.has(key);
  }

  /** The value, without marking it as used. */
  peek(key: K): V | undefined {
    return this.entries.get(key)?.value;
  }

  /** The value, marked as just used. */
  get(key: K): V | undefined {
    const entry = this.entries.get(key);
    if (!entry) return undefined;
    this.entries.delete(key);
    this.entries.set(key, entry);
    return entry.value;
  }

  /**
   * Stores a value (replacing and evicting an older one under the key, unless it is the same
   * value), then evicts the least recently used unpinned entries while over the budget; the new
   * entry goes last, only when the others cannot make room. With `pin`, it starts pinned once.
   */
  set(key: K, value: V, bytes: number, { pin = false }: { pin?: boolean } = {}): void {
    const old = this.entries.get(key);
    let pins = pin ? 1 : 0;
    if (old) {
      this.entries.delete(key);
      this.total -= old.bytes;
      pins += old.pins;
      if (old.value !== value) this.onEvict(old.value, key);
    }
    const size = Math.max(0, bytes);
    this.entries.set(key, { value, bytes: size, pins });
    this.total += size;
    this.trim(key);
  }

  /** Marks the entry as just used and keeps it from eviction until a matching `release`. False when there is none. */
  retain(key: K): boolean {
    const entry = this.entries.get(key);
    if (!entry) return false;
    this.entries.delete(key);
    this.entries.set(key, entry);
    entry.pins += 1;
    return true;
  }

  release(key: K): void {
    const entry = this.entries.get(key);
    if (!entry || entry.pins === 0) return;
    entry.pins -= 1;
    if (entry.pins === 0) this.trim();
  }

  private trim(newest?: K): void {
    for (const [key, entry] of [...this.entries]) {
      if (this.total <= this.maxBytes) return;
      if (entry.pins === 0 && key !== newest) this.evict(key, entry);
    }
    const entry = newest === undefined ? undefined : this.entries.get(newest);
    if (this.total > this.maxBytes && entry && entry.pins === 0) this.evict(newest as K, entry);
  }

  private evict(key: K, entry: Entry<V>): void {
    this.entries.delete(key);
    this.total -= entry.bytes;
    this.onEvict(entry.value, key);
  }
}
