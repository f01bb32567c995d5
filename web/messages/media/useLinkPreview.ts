// A link card's preview: the cached one at once, else the (shared) lookup's answer.

import { useEffect, useState } from 'react';
import type { EmbedPreview, PreviewLookups } from './oembedLookup';

/** undefined while loading, null when the lookup failed (the card hides). */
export function useLinkPreview<P extends EmbedPreview>(
  lookups: PreviewLookups<P>,
  key: string,
  url: string,
): P | null | undefined {
  const [answer, setAnswer] = useState<{ key: string; preview: P | null } | null>(null);
  const cached = lookups.cached(key);

  useEffect(() => {
    if (lookups.cached(key) !== undefined) return undefined;
    let alive = true;
    void lookups.lookup(key, url).then((preview) => {
      // A card that is gone by now ignores the answer.
      if (alive) setAnswer({ key, preview });
    });
    return () => {
      alive = false;
    };
  }, [lookups, key, url]);

  if (cached !== undefined) return cached;
  return answer?.key === key ? answer.preview : undefined;
}
