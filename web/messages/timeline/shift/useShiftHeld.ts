// Whether Shift is held, shared by every message row of the window: rows offer delete while it is
// held and show full timestamps once it has been held long. One set of window listeners serves
// all rows however many are mounted, and exists only while at least one row listens.

import { useEffect, useSyncExternalStore } from 'react';

/** Shift held this long shows full timestamps. */
export const SHIFT_LONG_HOLD_MS = 750;

export interface ShiftState {
  held: boolean;
  longHeld: boolean;
}

const RELEASED: ShiftState = { held: false, longHeld: false };
const HELD: ShiftState = { held: true, longHeld: false };
const LONG_HELD: ShiftState = { held: true, longHeld: true };

let state: ShiftState = RELEASED;
let timer: ReturnType<typeof setTimeout> | null = null;
const subscribers = new Set<() => void>();

function publish(next: ShiftState): void {
  if (next === state) return;
  state = next;
  for (const subscriber of subscribers) subscriber();
}

function cancelTimer(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
}

function onKeyDown(event: KeyboardEvent): void {
  // A held key repeats its key-down; only the first one starts the hold.
  if (event.key !== 'Shift' || state.held) return;
  publish(HELD);
  timer = setTimeout(() => {
    timer = null;
    publish(LONG_HELD);
  }, SHIFT_LONG_HOLD_MS);
}

function onKeyUp(event: KeyboardEvent): void {
  if (event.key !== 'Shift') return;
  cancelTimer();
  publish(RELEASED);
}

/** Leaving the window loses the key-up, so the hold ends there. */
function onBlur(): void {
  if (!state.held && !state.longHeld) return;
  cancelTimer();
  publish(RELEASED);
}

function subscribe(subscriber: () => void): () => void {
  if (subscribers.size === 0) {
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    window.addEventListener('blur', onBlur);
  }
  subscribers.add(subscriber);
  return () => {
    subscribers.delete(subscriber);
    if (subscribers.size > 0) return;
    window.removeEventListener('keydown', onKeyDown);
    window.removeEventListener('keyup', onKeyUp);
    window.removeEventListener('blur', onBlur);
    cancelTimer();
    state = RELEASED;
  };
}

function snapshot(): ShiftState {
  return state;
}

/** The shared Shift state; the calling view is drawn again when it changes. */
export function useShiftHeld(): ShiftState {
  return useSyncExternalStore(subscribe, snapshot, () => RELEASED);
}

/**
 * Keeps the shared tracker listening while the calling view is mounted, without drawing the view
 * again on every change: a row listens for its lifetime, and only its parts that show the state
 * (the toolbar, the time) read it.
 */
export function useShiftTracking(): void {
  // A function of its own: the subscriber set must count this view once, whatever else listens.
  useEffect(() => subscribe(() => undefined), []);
}
