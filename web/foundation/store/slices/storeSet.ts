/**
 * The store's `set` as one slice sees it: an update from the slice's own fields to a part of them.
 * Returning the state it was given leaves the store as it is (no subscriber wakes).
 */
export type StoreSet<Slice> = (update: (state: Slice) => Slice | Partial<Slice>) => void;
