// A box's message after a save: a success notice that clears itself after a while, or an error
// that stays until the next attempt.

import { useCallback, useEffect, useRef, useState } from 'react';

export interface Notice {
  text: string;
  ok: boolean;
}

export function useNotice(successMs: number) {
  const [notice, setNotice] = useState<Notice | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stop = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => stop, []);
  const show = useCallback(
    (next: Notice | null) => {
      stop();
      setNotice(next);
      if (next?.ok) timer.current = setTimeout(() => setNotice(null), successMs);
    },
    [successMs],
  );
  return [notice, show] as const;
}
