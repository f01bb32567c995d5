// @vitest-environment happy-dom
// A screen share's frames from the host drawn into a canvas track, over a scripted page.
import { describe, expect, it } from 'vitest';
import { fakeTrack, settle } from '../testing/fakeVoiceHost';
import { EMPTY_INTERVAL_MS, FAILED_INTERVAL_MS, FRAME_INTERVAL_MS, UNCHANGED_INTERVAL_MS } from './framePacing';
import { startFrameView, type FrameEnvironment } from './hostFrames';

type Answer = { status: 200; number: string; size: [number, number] } | { status: 204 } | { status: 'error' };

function scriptedPage(answers: Answer[]) {
  const track = fakeTrack('video', 'canvas');
  const page = {
    track,
    fetched: [] as string[],
    drawn: [] as string[],
    closed: 0,
    /** The delays of the scheduled fetches, in order; at most one is ever waiting. */
    delays: [] as number[],
    waiting: null as (() => void) | null,
    canvas: { width: 2, height: 2 },
  };
  const env: FrameEnvironment = {
    createCanvas: () => ({
      get width() {
        return page.canvas.width;
      },
      set width(value) {
        page.canvas.width = value;
      },
      get height() {
        return page.canvas.height;
      },
      set height(value) {
        page.canvas.height = value;
      },
      draw: (picture) => page.drawn.push((picture as unknown as { name: string }).name),
      captureTrack: () => track,
    }),
    fetchFrame: async (path) => {
      page.fetched.push(path);
      const answer = answers.shift();
      if (!answer || answer.status === 'error') throw new TypeError('Load failed');
      if (answer.status === 204) return new Response(null, { status: 204 });
      const body = new Blob([JSON.stringify({ name: answer.number, size: answer.size })]);
      return new Response(body, { status: 200, headers: { 'X-Frame-Number': answer.number } });
    },
    decode: async (blob) => {
      const { name, size } = JSON.parse(await blob.text()) as { name: string; size: [number, number] };
      return { name, width: size[0], height: size[1], close: () => page.closed++ } as unknown as ImageBitmap;
    },
    now: () => 0,
    schedule: (run, delayMs) => {
      expect(page.waiting).toBeNull();
      page.delays.push(delayMs);
      page.waiting = run;
      return () => {
        page.waiting = null;
      };
    },
  };
  /** Runs the waiting fetch to its end. */
  const step = async () => {
    const run = page.waiting;
    if (!run) throw new Error('no fetch is waiting');
    page.waiting = null;
    run();
    for (let i = 0; i < 5; i++) await settle();
  };
  return { page, env, step };
}

describe('startFrameView', () => {
  it('gives its track at once, then draws each new frame once, sized to the picture, at the pacing', async () => {
    const { page, env, step } = scriptedPage([
      { status: 204 },
      { status: 200, number: '1', size: [640, 360] },
      { status: 200, number: '1', size: [640, 360] },
      { status: 200, number: '2', size: [1280, 720] },
      { status: 'error' },
    ]);
    const view = startFrameView('TR_v', env);
    expect(view.track).toBe(page.track);
    expect(page.fetched).toEqual([]);
    for (let i = 0; i < 5; i++) await step();
    expect(page.fetched).toEqual(Array(5).fill('/__voice/frames/TR_v'));
    expect(page.drawn).toEqual(['1', '2']);
    expect(page.closed).toBe(2);
    expect(page.canvas).toEqual({ width: 1280, height: 720 });
    expect(page.delays).toEqual([0, EMPTY_INTERVAL_MS, FRAME_INTERVAL_MS, UNCHANGED_INTERVAL_MS, FRAME_INTERVAL_MS, FAILED_INTERVAL_MS]);

    view.stop();
    expect(page.waiting).toBeNull();
    expect(page.track.stopped).toBe(true);
  });

  it('ends by itself once its track is stopped, even with a fetch under way', async () => {
    const { page, env, step } = scriptedPage([{ status: 200, number: '1', size: [4, 4] }]);
    startFrameView('local', env);
    const run = page.waiting!;
    page.waiting = null;
    run();
    page.track.stop();
    for (let i = 0; i < 5; i++) await settle();
    expect(page.fetched).toEqual(['/__voice/frames/local']);
    expect(page.drawn).toEqual([]);
    expect(page.waiting).toBeNull();
    await expect(step()).rejects.toThrow('no fetch is waiting');
  });
});
