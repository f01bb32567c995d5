// When a screen-share view fetches its next picture from the host: one fetch at a time, new
// frames at most at the share's 60 frames per second, and a slower pace while the host has
// nothing new (no frame yet, the same frame again, or a failed fetch).

/** A new frame was drawn: the next fetch no sooner than a frame time (60 a second) after this began. */
export const FRAME_INTERVAL_MS = 16;
/** The host had no newer frame. */
export const UNCHANGED_INTERVAL_MS = 30;
/** The host has no frame of that track (yet). */
export const EMPTY_INTERVAL_MS = 100;
/** The fetch or its picture failed. */
export const FAILED_INTERVAL_MS = 500;

/** The host's frames of one video track ("local" for this user's own capture). */
export function framePath(key: string): string {
  return `/__voice/frames/${encodeURIComponent(key)}`;
}

export type FrameAnswer =
  | { kind: 'empty' }
  | { kind: 'frame'; number: string | null }
  | { kind: 'failed' };

/** The answer of one frame request, by its status and `X-Frame-Number`. */
export function frameAnswerOf(status: number, frameNumber: string | null): FrameAnswer {
  if (status === 204) return { kind: 'empty' };
  if (status === 200) return { kind: 'frame', number: frameNumber };
  return { kind: 'failed' };
}

export interface FramePacer {
  /** The number of the frame on the canvas. */
  shown: string | null;
}

export interface FrameStep {
  /** Decode and draw this answer's picture. */
  draw: boolean;
  /** Milliseconds from now until the next fetch. */
  delayMs: number;
}

/**
 * What to do with an answer to a fetch that began at `startedAt`. A frame without a number is
 * always drawn; one whose number is on the canvas already is not.
 */
export function frameStep(pacer: FramePacer, answer: FrameAnswer, startedAt: number, now: number): FrameStep {
  switch (answer.kind) {
    case 'empty':
      return { draw: false, delayMs: EMPTY_INTERVAL_MS };
    case 'failed':
      return { draw: false, delayMs: FAILED_INTERVAL_MS };
    case 'frame':
      if (answer.number !== null && answer.number === pacer.shown) return { draw: false, delayMs: UNCHANGED_INTERVAL_MS };
      return { draw: true, delayMs: Math.max(0, startedAt + FRAME_INTERVAL_MS - now) };
  }
}
