// When a screen-share view fetches its next picture from the host.
import { describe, expect, it } from 'vitest';
import {
  EMPTY_INTERVAL_MS,
  FAILED_INTERVAL_MS,
  FRAME_INTERVAL_MS,
  UNCHANGED_INTERVAL_MS,
  frameAnswerOf,
  framePath,
  frameStep,
  type FrameAnswer,
} from './framePacing';

describe('frameAnswerOf', () => {
  it.each([
    [204, null, { kind: 'empty' }],
    [200, '7', { kind: 'frame', number: '7' }],
    [200, null, { kind: 'frame', number: null }],
    [404, null, { kind: 'failed' }],
    [500, '7', { kind: 'failed' }],
  ])('%s with number %s', (status, number, expected) => {
    expect(frameAnswerOf(status, number)).toEqual(expected);
  });
});

describe('frameStep', () => {
  const frame = (number: string | null): FrameAnswer => ({ kind: 'frame', number });
  it.each<[string, string | null, FrameAnswer, number, { draw: boolean; delayMs: number }]>([
    ['no frame yet', null, { kind: 'empty' }, 5, { draw: false, delayMs: EMPTY_INTERVAL_MS }],
    ['a failed fetch', '3', { kind: 'failed' }, 5, { draw: false, delayMs: FAILED_INTERVAL_MS }],
    ['the frame on the canvas again', '3', frame('3'), 5, { draw: false, delayMs: UNCHANGED_INTERVAL_MS }],
    ['a new frame, fetched quickly', '3', frame('4'), 5, { draw: true, delayMs: FRAME_INTERVAL_MS - 5 }],
    ['a new frame, fetched slowly', '3', frame('4'), 40, { draw: true, delayMs: 0 }],
    ['the first frame', null, frame('1'), 0, { draw: true, delayMs: FRAME_INTERVAL_MS }],
    ['a frame without a number', null, frame(null), 0, { draw: true, delayMs: FRAME_INTERVAL_MS }],
    ['a frame without a number, one shown', '3', frame(null), 0, { draw: true, delayMs: FRAME_INTERVAL_MS }],
  ])('%s', (_name, shown, answer, elapsed, expected) => {
    expect(frameStep({ shown }, answer, 1000, 1000 + elapsed)).toEqual(expected);
  });
});

it('framePath names the track, encoded', () => {
  expect(framePath('local')).toBe('/__voice/frames/local');
  expect(framePath('TR_a/b')).toBe('/__voice/frames/TR_a%2Fb');
});
