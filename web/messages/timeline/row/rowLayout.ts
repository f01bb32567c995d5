// Rows report their height to the list whenever it changes (text wraps, a picture loads, the
// editor opens). One observer serves every mounted row.

import { useLayoutEffect, useRef, type RefObject } from 'react';

export interface RowLayoutEvent {
  /** The row's whole height in pixels, its spacing included. */
  height: number;
}

type Listener = (event: RowLayoutEvent) => void;

const listeners = new WeakMap<Element, Listener>();
let observer: ResizeObserver | null = null;

function sharedObserver(): ResizeObserver | null {
  if (observer === null && typeof ResizeObserver !== 'undefined') {
    observer = new ResizeObserver((entries) => {
      for (const entry of entries) {
        const size = entry.borderBoxSize?.[0];
        const height = size ? size.blockSize : entry.target.getBoundingClientRect().height;
        listeners.get(entry.target)?.({ height });
      }
    });
  }
  return observer;
}

/** Calls the latest `onLayout` with the element's height at first and after every change. */
export function useRowLayout(element: RefObject<HTMLElement | null>, onLayout: Listener | undefined): void {
  const latest = useRef(onLayout);
  useLayoutEffect(() => {
    latest.current = onLayout;
  });

  const observed = onLayout !== undefined;
  useLayoutEffect(() => {
    const target = element.current;
    if (!observed || !target) return undefined;
    listeners.set(target, (event) => latest.current?.(event));
    const shared = sharedObserver();
    shared?.observe(target);
    return () => {
      shared?.unobserve(target);
      listeners.delete(target);
    };
  }, [element, observed]);
}
