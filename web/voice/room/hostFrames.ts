// A screen share served by the host as still pictures, turned back into a video track: the
// latest frame is fetched from the host, drawn onto a canvas, and the canvas's captured stream is
// the track the page's video elements play. The track exists at once and shows pictures once
// the host has them; stopping the view (or the track) ends the fetching.
import { framePath, frameAnswerOf, frameStep, type FramePacer } from './framePacing';

export interface FrameView {
  readonly track: MediaStreamTrack;
  stop(): void;
}

/** A canvas that can be drawn on and captured; the page's is an HTMLCanvasElement. */
export interface FrameCanvas {
  width: number;
  height: number;
  draw(picture: ImageBitmap): void;
  captureTrack(): MediaStreamTrack;
}

export interface FrameEnvironment {
  createCanvas(): FrameCanvas;
  fetchFrame(path: string): Promise<Response>;
  decode(blob: Blob): Promise<ImageBitmap>;
  now(): number;
  schedule(run: () => void, delayMs: number): () => void;
}

export const browserFrameEnvironment: FrameEnvironment = {
  createCanvas: () => {
    const canvas = document.createElement('canvas');
    canvas.width = 2;
    canvas.height = 2;
    const context = canvas.getContext('2d');
    let captured: CanvasCaptureMediaStreamTrack | null = null;
    return {
      get width() {
        return canvas.width;
      },
      set width(value) {
        canvas.width = value;
      },
      get height() {
        return canvas.height;
      },
      set height(value) {
        canvas.height = value;
      },
      draw: (picture) => {
        context?.drawImage(picture, 0, 0);
        captured?.requestFrame();
      },
      captureTrack: () => {
        // A capture at a rate of 0 sends a frame exactly when one is requested, after each
        // picture: left to its own pace, WebKitGTK's capture of a canvas sent almost none (2 frames
        // for 30 pictures), so a share looked frozen.
        const [track] = canvas.captureStream(0).getVideoTracks();
        if (!track) throw new Error('the canvas gave no video track');
        captured = track as CanvasCaptureMediaStreamTrack;
        return track;
      },
    };
  },
  fetchFrame: (path) => fetch(path, { cache: 'no-store' }),
  decode: (blob) => createImageBitmap(blob),
  now: () => performance.now(),
  schedule: (run, delayMs) => {
    const timer = setTimeout(run, delayMs);
    return () => clearTimeout(timer);
  },
};

/** Starts showing the host's frames of one track ("local" for the own capture). */
export function startFrameView(key: string, env: FrameEnvironment = browserFrameEnvironment): FrameView {
  const canvas = env.createCanvas();
  const track = canvas.captureTrack();
  const pacer: FramePacer = { shown: null };
  const path = framePath(key);
  let stopped = false;
  let cancel: (() => void) | null = null;

  // A track stopped by whoever holds it (the session stops its capture) ends the view too.
  const ended = () => stopped || track.readyState === 'ended';

  const fetchNext = async () => {
    cancel = null;
    if (ended()) return;
    const startedAt = env.now();
    let delayMs: number;
    try {
      const response = await env.fetchFrame(path);
      const step = frameStep(pacer, frameAnswerOf(response.status, response.headers.get('X-Frame-Number')), startedAt, env.now());
      delayMs = step.delayMs;
      if (step.draw && !ended()) {
        const picture = await env.decode(await response.blob());
        if (!ended()) {
          if (canvas.width !== picture.width) canvas.width = picture.width;
          if (canvas.height !== picture.height) canvas.height = picture.height;
          canvas.draw(picture);
          pacer.shown = response.headers.get('X-Frame-Number');
        }
        picture.close();
      } else {
        response.body?.cancel().catch(() => undefined);
      }
    } catch {
      delayMs = frameStep(pacer, { kind: 'failed' }, startedAt, env.now()).delayMs;
    }
    if (!ended()) cancel = env.schedule(() => void fetchNext(), delayMs);
  };
  cancel = env.schedule(() => void fetchNext(), 0);

  return {
    track,
    stop() {
      stopped = true;
      cancel?.();
      cancel = null;
      track.stop();
    },
  };
}
