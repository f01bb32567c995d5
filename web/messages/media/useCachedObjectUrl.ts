// Shows a media body from a page cache of object URLs, loading it once when it is not there.
// The entry is pinned while the view shows it, so eviction never revokes a URL in use. A view
// that goes away while its body loads stops the request and caches nothing.

import { useEffect, useRef, useState } from 'react';
import type { ObjectUrlCache } from './mediaCaches';

export type MediaLoader = (signal: AbortSignal, onProgress: (percent: number) => void) => Promise<Blob | null>;

export interface CachedObjectUrl {
  /** The object URL to show, or null while none is loaded. */
  url: string | null;
  /** Percentage loaded, for loaders that report it; 0 otherwise. */
  progress: number;
  /** The body could not be had: the answer was not OK or the request failed. */
  failed: boolean;
}

interface Loaded {
  key: string;
  url: string | null;
  progress: number;
  failed?: boolean;
}

/** `key` null shows nothing and loads nothing. The loader in use is the latest one given. */
export function useCachedObjectUrl(cache: ObjectUrlCache, key: string | null, load: MediaLoader): CachedObjectUrl {
  const loadRef = useRef(load);
  loadRef.current = load;
  const [loaded, setLoaded] = useState<Loaded | null>(null);

  useEffect(() => {
    if (key === null) return undefined;
    if (cache.retain(key)) {
      setLoaded({ key, url: cache.get(key) ?? null, progress: 100 });
      return () => cache.release(key);
    }
    setLoaded({ key, url: null, progress: 0 });
    const controller = new AbortController();
    let pinned = false;
    const onProgress = (progress: number) => {
      if (!controller.signal.aborted) setLoaded({ key, url: null, progress });
    };
    loadRef.current(controller.signal, onProgress).then(
      (blob) => {
        if (controller.signal.aborted) return;
        if (!blob) {
          setLoaded({ key, url: null, progress: 0, failed: true });
          return;
        }
        // Another view may have stored the same body meanwhile; show that one.
        let url = cache.retain(key) ? cache.get(key) : undefined;
        if (url === undefined) {
          url = URL.createObjectURL(blob);
          cache.set(key, url, blob.size, { pin: true });
        }
        pinned = true;
        setLoaded({ key, url, progress: 100 });
      },
      () => {
        if (!controller.signal.aborted) setLoaded({ key, url: null, progress: 0, failed: true });
      },
    );
    return () => {
      controller.abort();
      if (pinned) cache.release(key);
    };
  }, [cache, key]);

  if (key === null) return { url: null, progress: 0, failed: false };
  if (loaded?.key === key) return { url: loaded.url, progress: loaded.progress, failed: loaded.failed === true };
  // First frame for this key: a cached body shows at once.
  return { url: cache.peek(key) ?? null, progress: 0, failed: false };
}
