// One load of a view's data with its three outcomes. A failed load is shown as failed (never as an
// empty or switched-off view) and can be tried again.

import { useCallback, useEffect, useState } from 'react';

export type Loaded<T> = { phase: 'loading' } | { phase: 'ready'; value: T } | { phase: 'failed' };

export interface LoadControl<T> {
  loaded: Loaded<T>;
  retry(): void;
  /** Changes the loaded value in place (rows removed after a decision, a flipped switch). */
  update(change: (value: T) => T): void;
}

/**
 * Runs `load` when mounted, whenever `key` changes and on `retry`; an answer that arrives after
 * a newer attempt started, or after unmount, is dropped.
 */
export function useLoad<T>(load: () => Promise<T>, key: string, enabled = true): LoadControl<T> {
  const [loaded, setLoaded] = useState<Loaded<T>>({ phase: 'loading' });
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    if (!enabled) return;
    let current = true;
    setLoaded({ phase: 'loading' });
    load().then(
      (value) => current && setLoaded({ phase: 'ready', value }),
      () => current && setLoaded({ phase: 'failed' }),
    );
    return () => {
      current = false;
    };
    // `load` is rebuilt on every render; the key names what it loads.
  }, [key, attempt, enabled]);

  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  const update = useCallback(
    (change: (value: T) => T) => setLoaded((now) => (now.phase === 'ready' ? { phase: 'ready', value: change(now.value) } : now)),
    [],
  );
  return { loaded, retry, update };
}
