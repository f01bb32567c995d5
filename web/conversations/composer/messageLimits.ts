// How long a channel message may be, and when the composer starts counting down.

/** The most UTF-16 code units a message may carry; the chat server refuses anything longer. */
export const MESSAGE_MAX_LENGTH = 1024;

/** The counter appears once this many characters or fewer are left. */
export const COUNTER_THRESHOLD = 200;

export function remainingCharacters(text: string): number {
  return Math.max(0, MESSAGE_MAX_LENGTH - text.length);
}

export function counterShown(remaining: number): boolean {
  return remaining <= COUNTER_THRESHOLD;
}
