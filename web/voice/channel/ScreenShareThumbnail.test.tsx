// What a share tile in the voice channel view shows over time: "Loading…" until the first still
// picture, taken shortly after the share appears or as soon as a late first frame comes, then a
// new still every two minutes (not a live video), the last good picture while the video has no
// frame, and nothing more once it is gone.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { resetVoiceRoomState, setRemoteScreenShares } from '../session/voiceRoomState';
import { VoiceChannelView } from './VoiceChannelView';

const SERVER = 'http://127.0.0.1:4000';
const TWO_MINUTES = 120_000;

/** What each shared screen shows now: its current frame's name, or null while it has no frame. */
const screens = new Map<MediaStream, { frame: string | null }>();
let draws = 0;

function share(frame: string | null) {
  const stream = new MediaStream();
  const screen = { frame };
  screens.set(stream, screen);
  return { stream, screen };
}

beforeEach(() => {
  draws = 0;
  // happy-dom has no decoder and no canvas: the video reports the fake screen's frame, and the
  // canvas "encodes" whatever frame was drawn onto it.
  const screenOf = (video: HTMLVideoElement) => screens.get(video.srcObject as MediaStream);
  vi.spyOn(HTMLMediaElement.prototype, 'readyState', 'get').mockImplementation(function (this: HTMLMediaElement) {
    return screenOf(this as HTMLVideoElement)?.frame ? 4 : 0;
  });
  // happy-dom's video element has no size at all.
  Object.defineProperty(HTMLVideoElement.prototype, 'videoWidth', {
    configurable: true,
    get(this: HTMLVideoElement) {
      return screenOf(this)?.frame ? 1920 : 0;
    },
  });
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  const drawn = new WeakMap<HTMLCanvasElement, string>();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    const canvas = this;
    return {
      drawImage(video: HTMLVideoElement, x: number, y: number, width: number, height: number) {
        draws++;
        drawn.set(canvas, `${screenOf(video)?.frame}@${x},${y},${width}x${height} on ${canvas.width}x${canvas.height}`);
      },
    } as unknown as CanvasRenderingContext2D;
  } as unknown as typeof HTMLCanvasElement.prototype.getContext);
  vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(function (this: HTMLCanvasElement, type, quality) {
    return `data:${type};q=${quality},${drawn.get(this)}`;
  });
});

afterEach(() => {
  act(() => resetVoiceRoomState());
  screens.clear();
  vi.restoreAllMocks();
  delete (HTMLVideoElement.prototype as { videoWidth?: number }).videoWidth;
  vi.useRealTimers();
});

describe('share thumbnails in the voice channel view', () => {
  const view = useTestRoot();
  const tile = () => view.container.querySelector('[data-share-tile="bob"]');
  /** What bob's tile shows: its picture, or its text while it has none. */
  const shown = () => tile()?.querySelector('img')?.getAttribute('src') ?? tile()?.querySelector('span')?.textContent ?? null;
  const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

  it('shows a still of the screen shortly after the share appears, then a new one every two minutes', () => {
    vi.useFakeTimers();
    const bob = share('slide 1');
    act(() => setRemoteScreenShares(new Map([['bob', bob.stream]])));
    view.render(<VoiceChannelView channelId="lounge" participants={['ann', 'bob']} serverUrl={SERVER} />);
    expect(shown()).toBe('Loading…');
    wait(799);
    expect(shown()).toBe('Loading…');
    wait(1);
    // 200 × 112 JPEG at quality 0.75 of the whole frame.
    expect(shown()).toBe('data:image/jpeg;q=0.75,slide 1@0,0,200x112 on 200x112');

    // The screen moves on; the tile does not follow it live.
    bob.screen.frame = 'slide 2';
    wait(TWO_MINUTES - 801);
    expect(shown()).toContain(',slide 1@');
    wait(1);
    expect(shown()).toContain(',slide 2@');
    bob.screen.frame = 'slide 3';
    wait(TWO_MINUTES);
    expect(shown()).toContain(',slide 3@');
  });

  it('stays "Loading…" until a first frame, shows a late one within half a second, and keeps the last picture while the video has none', () => {
    vi.useFakeTimers();
    const bob = share(null);
    act(() => setRemoteScreenShares(new Map([['bob', bob.stream]])));
    view.render(<VoiceChannelView channelId="lounge" participants={['bob']} serverUrl={SERVER} />);
    wait(800);
    expect(shown()).toBe('Loading…');
    wait(10_000);
    expect(shown()).toBe('Loading…');
    // The first frame comes late: its still follows within half a second, not two minutes later.
    bob.screen.frame = 'late frame';
    wait(500);
    expect(shown()).toContain(',late frame@');
    // Then only the two-minute refresh takes pictures.
    bob.screen.frame = 'moved on';
    const before = draws;
    wait(TWO_MINUTES - 11_300 - 1);
    expect(draws).toBe(before);
    expect(shown()).toContain(',late frame@');
    wait(1);
    expect(shown()).toContain(',moved on@');
    bob.screen.frame = null;
    wait(TWO_MINUTES);
    expect(shown()).toContain(',moved on@');
  });

  it('a new stream for the share starts over; a share that ends takes no more pictures', () => {
    vi.useFakeTimers();
    const first = share('old screen');
    act(() => setRemoteScreenShares(new Map([['bob', first.stream]])));
    view.render(<VoiceChannelView channelId="lounge" participants={['bob']} serverUrl={SERVER} />);
    wait(60_000);
    expect(shown()).toContain(',old screen@');

    // bob shares again (another window): a picture of it 800 ms later, then two minutes after the change.
    const second = share('new window');
    act(() => setRemoteScreenShares(new Map([['bob', second.stream]])));
    wait(800);
    expect(shown()).toContain(',new window@');
    second.screen.frame = 'new window, later';
    // The old stream's refresh (two minutes after it began) would fall in here: nothing happens.
    wait(TWO_MINUTES - 801);
    expect(shown()).toContain(',new window@');
    wait(1);
    expect(shown()).toContain(',new window, later@');

    act(() => setRemoteScreenShares(new Map()));
    expect(tile()).toBeNull();
    const before = draws;
    wait(3 * TWO_MINUTES);
    expect(draws).toBe(before);
  });
});
