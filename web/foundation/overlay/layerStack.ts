// Every open sheet, dialog, menu, card and picker is a layer on one page-wide stack, in the
// order the layers opened. A layer is drawn above every layer that opened before it (so a menu
// opened from inside a dialog lies over that dialog), and Escape goes to the topmost layer only:
// it closes that layer, or, for a layer that Escape does not close (a dialog), does nothing at all.

import { useLayoutEffect, useRef } from 'react';

/** The stacking level below every layer; each opening is drawn one level above the one before. */
export const LAYER_BASE_Z_INDEX = 10_000;

interface OpenLayer {
  /** When the layer opened: the later, the higher. */
  readonly order: number;
  /** What Escape does while this layer is on top; null: Escape does nothing. */
  readonly escape: () => (() => void) | null;
}

let opened = 0;
let stack: OpenLayer[] = [];

function onKeyDown(event: KeyboardEvent): void {
  // A key handled closer to the focus (an editor's own Escape) is not a layer's.
  if (event.key !== 'Escape' || event.defaultPrevented) return;
  const action = stack[stack.length - 1]?.escape() ?? null;
  if (action === null) return;
  event.preventDefault();
  action();
}

function push(layer: OpenLayer): void {
  if (stack.length === 0 && typeof window !== 'undefined') window.addEventListener('keydown', onKeyDown);
  stack = [...stack, layer].sort((a, b) => a.order - b.order);
}

function remove(layer: OpenLayer): void {
  if (!stack.includes(layer)) return;
  stack = stack.filter((held) => held !== layer);
  if (stack.length === 0 && typeof window !== 'undefined') window.removeEventListener('keydown', onKeyDown);
}

/** How many layers are open. */
export function openLayerCount(): number {
  return stack.length;
}

/**
 * While `isOpen`, keeps this view's layer on the stack; answers the level to draw it at (kept
 * after it closes, so a view that animates out leaves at the level it was drawn at). `onEscape`
 * is what Escape does while the layer is on top; null for a layer that Escape does not close.
 */
export function useLayer(isOpen: boolean, onEscape: (() => void) | null): number {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  // The opening's place is taken while drawing, not in an effect: a view draws before the views
  // inside it but runs its effects after theirs, and a sheet that opens together with a menu in
  // it must still lie beneath that menu.
  const place = useRef<{ order: number; open: boolean } | null>(null);
  if (isOpen && !place.current?.open) {
    opened += 1;
    place.current = { order: opened, open: true };
  } else if (!isOpen && place.current?.open) {
    place.current = { order: place.current.order, open: false };
  }
  const order = place.current?.order ?? 0;

  useLayoutEffect(() => {
    if (!isOpen) return undefined;
    const layer: OpenLayer = { order, escape: () => escape.current };
    push(layer);
    return () => remove(layer);
  }, [isOpen, order]);

  return LAYER_BASE_Z_INDEX + order;
}
