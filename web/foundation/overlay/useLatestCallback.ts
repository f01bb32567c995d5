import { useCallback, useEffect, useRef } from 'react';

/**
 * A function that keeps its identity across renders and calls the latest `callback` given, so
 * effects can hold it without re-running whenever the caller passes a new closure.
 */
export function useLatestCallback(callback: () => void): () => void {
  const latest = useRef(callback);
  useEffect(() => {
    latest.current = callback;
  });
  return useCallback(() => latest.current(), []);
}
