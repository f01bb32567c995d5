// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { stubFetch } from '../testing/sessionTestKit';
import {
  MEASURE_INTERVAL_MS,
  QUALITY_LOOK,
  measureRoundTrip,
  qualityOf,
  smoothRoundTrip,
  trackRoundTrip,
} from './connectionQuality';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('qualityOf', () => {
  it.each([
    [0, 'excellent'],
    [79, 'excellent'],
    [80, 'good'],
    [179, 'good'],
    [180, 'fair'],
    [349, 'fair'],
    [350, 'poor'],
    [5000, 'poor'],
    [null, 'offline'],
  ] as const)('%s ms -> %s', (ms, expected) => {
    expect(qualityOf(ms)).toBe(expected);
  });

  it('gives each quality its label, colour and lit bars', () => {
    expect(QUALITY_LOOK).toEqual({
      excellent: { label: 'Excellent', colour: '#3ba55d', bars: 4 },
      good: { label: 'Good', colour: '#7ec729', bars: 3 },
      fair: { label: 'Fair', colour: '#faa61a', bars: 2 },
      poor: { label: 'Poor', colour: '#ed4245', bars: 1 },
      offline: { label: 'Offline', colour: '#72767d', bars: 0 },
    });
  });
});

describe('smoothRoundTrip', () => {
  it.each([
    [null, 120, 120],
    [100, null, null],
    [null, null, null],
    [100, 200, 130],
    [100, 101, 100],
    [100, 102, 101],
    [50, 400, 155],
  ])('previous %s, measured %s -> %s', (previous, measured, expected) => {
    expect(smoothRoundTrip(previous, measured)).toBe(expected);
  });
});

describe('measureRoundTrip', () => {
  it('times a plain uncached GET of the server URL, whatever the answer', async () => {
    const init: RequestInit[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (_url: string, options: RequestInit) => {
        init.push(options);
        return new Response('nope', { status: 404 });
      }),
    );
    const times = [1000, 1042.6];
    expect(await measureRoundTrip('https://chat.example.com', () => times.shift()!)).toBe(43);
    expect(vi.mocked(fetch)).toHaveBeenCalledWith('https://chat.example.com', expect.anything());
    expect(init[0]!.cache).toBe('no-store');
    expect(init[0]!.method).toBeUndefined();
    expect(new Headers(init[0]!.headers).has('Authorization')).toBe(false);
  });

  it('gives null when the request fails', async () => {
    stubFetch(() => Promise.reject(new TypeError('Failed to fetch')));
    expect(await measureRoundTrip('https://chat.example.com')).toBeNull();
  });

  it('aborts after 5 s and gives null', async () => {
    vi.useFakeTimers();
    let signal: AbortSignal | undefined;
    vi.stubGlobal(
      'fetch',
      vi.fn(
        (_url: string, options: RequestInit) =>
          new Promise<Response>((_, reject) => {
            signal = options.signal!;
            signal.addEventListener('abort', () => reject(new DOMException('Aborted', 'AbortError')));
          }),
      ),
    );
    const result = measureRoundTrip('https://chat.example.com');
    await vi.advanceTimersByTimeAsync(4_999);
    expect(signal!.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(signal!.aborted).toBe(true);
    expect(await result).toBeNull();
  });
});

describe('trackRoundTrip', () => {
  function queue(values: (number | null)[]) {
    const urls: string[] = [];
    const measure = vi.fn(async (url: string) => {
      urls.push(url);
      return values.shift() ?? null;
    });
    return { measure, urls };
  }

  it('drops the warm-up, applies the next at once and one more every 30 s, smoothed', async () => {
    vi.useFakeTimers();
    const { measure, urls } = queue([900, 100, 200, null, 60]);
    const seen: (number | null)[] = [];
    const stop = trackRoundTrip('https://chat.example.com', (ms) => seen.push(ms), measure);
    await vi.advanceTimersByTimeAsync(0);
    expect(seen).toEqual([100]);
    await vi.advanceTimersByTimeAsync(MEASURE_INTERVAL_MS);
    expect(seen).toEqual([100, 130]);
    await vi.advanceTimersByTimeAsync(MEASURE_INTERVAL_MS);
    expect(seen).toEqual([100, 130, null]);
    await vi.advanceTimersByTimeAsync(MEASURE_INTERVAL_MS);
    expect(seen).toEqual([100, 130, null, 60]);
    expect(urls.every((url) => url === 'https://chat.example.com')).toBe(true);
    stop();
  });

  it('starts the interval with the tracking, not after the warm-up', async () => {
    vi.useFakeTimers();
    let release!: () => void;
    const slowWarmUp = new Promise<void>((resolve) => {
      release = resolve;
    });
    const measure = vi
      .fn<(url: string) => Promise<number | null>>()
      .mockImplementationOnce(async () => {
        await slowWarmUp;
        return 1;
      })
      .mockResolvedValue(70);
    const seen: (number | null)[] = [];
    const stop = trackRoundTrip('https://chat.example.com', (ms) => seen.push(ms), measure);
    await vi.advanceTimersByTimeAsync(MEASURE_INTERVAL_MS);
    expect(seen).toEqual([70]);
    release();
    stop();
  });

  it('reports nothing more once stopped, not even an answer already on its way', async () => {
    vi.useFakeTimers();
    let answer!: (ms: number) => void;
    const measure = vi
      .fn<(url: string) => Promise<number | null>>()
      .mockResolvedValueOnce(1)
      .mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)))
      .mockResolvedValue(50);
    const onChange = vi.fn();
    const stop = trackRoundTrip('https://chat.example.com', onChange, measure);
    await vi.advanceTimersByTimeAsync(0);
    stop();
    answer(40);
    await vi.advanceTimersByTimeAsync(MEASURE_INTERVAL_MS * 3);
    expect(onChange).not.toHaveBeenCalled();
    expect(measure).toHaveBeenCalledTimes(2);
  });
});
