import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeMic, type FakeMicOptions } from '../testing/fakeMicEnvironment';
import { buildProcessedAudioWith } from './buildProcessedAudio';
import { LOG_CONSTRAINED_CAPTURE_FAILED, LOG_SUPPRESSOR_UNAVAILABLE, SUPPRESSOR_READY_TIMEOUT_MS } from './micRules';
import { processedOutputOf } from './processedOutputs';

let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function warnings(): string[] {
  return warn.mock.calls.map((call: unknown[]) => String(call[0]));
}

async function build(options: FakeMicOptions = {}, deviceId: string | null = null) {
  const mic = fakeMic(options);
  const audio = await buildProcessedAudioWith(deviceId, mic.env);
  return { mic, audio };
}

describe('capture', () => {
  it('asks with the speech processing off and the exact device', async () => {
    const { mic } = await build({}, 'mic-7');
    expect(mic.requests).toEqual([
      {
        audio: {
          echoCancellation: { ideal: false },
          noiseSuppression: { ideal: false },
          autoGainControl: { ideal: false },
          channelCount: { ideal: 1 },
          deviceId: { exact: 'mic-7' },
        },
      },
    ]);
    expect(warnings()).toEqual([]);
  });

  it.each([
    ['mic-7', { audio: { deviceId: { exact: 'mic-7' } } }],
    [null, { audio: true }],
  ] as const)('retries device %s with minimal constraints and logs why', async (deviceId, retry) => {
    const { mic, audio } = await build({ captureFails: 'constrained' }, deviceId);
    expect(mic.requests).toHaveLength(2);
    expect(mic.requests[1]).toEqual(retry);
    expect(warn).toHaveBeenCalledWith(LOG_CONSTRAINED_CAPTURE_FAILED, expect.any(DOMException));
    expect(audio.denoiseApplied).toBe(true);
  });

  it('rejects with the browser error when the retry fails too, leaving nothing open', async () => {
    const mic = fakeMic({ captureFails: 'always' });
    await expect(buildProcessedAudioWith(null, mic.env)).rejects.toMatchObject({ name: 'NotAllowedError' });
    expect(mic.requests).toHaveLength(2);
    expect(() => mic.context()).toThrow('no context');
  });
});

describe('the resampling warning', () => {
  it.each([
    [44_100, '[mic] device runs at 44100 Hz, resampling to 48000 Hz for RNNoise'],
    [48_000, null],
    [undefined, null],
  ] as const)('a device at %s Hz', async (rate, expected) => {
    const { mic } = await build({ micSampleRate: rate });
    expect(mic.context().sampleRate).toBe(48_000);
    const resampling = warnings().filter((line) => line.includes('resampling'));
    expect(resampling).toEqual(expected === null ? [] : [expected]);
  });
});

describe('with the suppressor', () => {
  it('builds the graph and hands back the destination track', async () => {
    const { mic, audio } = await build({ micSampleRate: 48_000 });
    const context = mic.context();
    expect(context.modulesAdded).toEqual(['/audio-worklet.js']);
    expect(audio.denoiseApplied).toBe(true);
    expect(audio.track).toBe(context.streamDestination.stream.tracks[0]);
    expect(audio.track).not.toBe(mic.rawTrack);
    expect(mic.node()?.options).toEqual({ wasmModule: { compiled: true } });
    expect(mic.log.filter((line) => line.startsWith('connect'))).toEqual([
      'connect gain 0 -> speakers',
      'connect capture source -> level analyser',
      'connect capture source -> suppressor',
      'connect suppressor -> stream destination',
      'connect suppressor -> level analyser',
      'connect capture source -> raw analyser',
      'connect suppressor -> processed analyser',
    ]);
    expect(context.gains[0]?.gain.value).toBe(0.8);
    expect(context.analysers.map((analyser) => analyser.fftSize)).toEqual([2048, 2048, 2048]);
    // The monitor's source is made only when the monitor is turned on.
    expect(context.sources.map((source) => source.name)).toEqual(['capture source']);
  });

  it('names the suppressor in its context as the source of the track until cleaned up', async () => {
    const { mic, audio } = await build();
    expect(processedOutputOf(audio.track)).toMatchObject({ context: mic.context(), node: mic.node() });
    expect(processedOutputOf(mic.rawTrack as unknown as MediaStreamTrack)).toBeNull();
    audio.cleanup();
    expect(processedOutputOf(audio.track)).toBeNull();
  });

  it("hands the suppressor's output over through its port until stopped", async () => {
    const { mic, audio } = await build();
    const chunks: Float32Array[] = [];
    const stop = processedOutputOf(audio.track)!.handOver!(1920, (chunk) => chunks.push(chunk));
    const chunk = new Float32Array(1920).fill(0.5);
    mic.node()!.receive(chunk);
    mic.node()!.receive({ type: 'ready', value: true });
    expect(chunks).toEqual([chunk]);
    stop();
    mic.node()!.receive(chunk);
    expect(chunks).toHaveLength(1);
    expect(mic.node()?.posted).toEqual([
      { type: 'handOver', samples: 1920 },
      { type: 'handOver', samples: 0 },
    ]);
  });

  it('switches the processor through its port', async () => {
    const { mic, audio } = await build();
    audio.setDenoise(false);
    audio.setDenoise(true);
    expect(mic.node()?.posted).toEqual([
      { type: 'setEnabled', value: false },
      { type: 'setEnabled', value: true },
    ]);
  });

  it('measures the level analyser, reusing one buffer', async () => {
    const { mic, audio } = await build();
    const level = mic.context().analysers[0]!;
    level.level = 0.25;
    expect(audio.getMicLevel()).toBeCloseTo(0.25, 6);
    level.level = -0.5;
    expect(audio.getMicLevel()).toBeCloseTo(0.5, 6);
    expect(level.buffersSeen.size).toBe(1);
    expect([...level.buffersSeen][0]).toHaveLength(2048);
  });

  it('reports the meter statistics with the device rate', async () => {
    vi.useFakeTimers();
    const mic = fakeMic({ micSampleRate: 44_100 });
    const pending = buildProcessedAudioWith(null, mic.env);
    await vi.advanceTimersByTimeAsync(0);
    const audio = await pending;
    const [, raw, processed] = mic.context().analysers;
    raw!.level = 0.1;
    processed!.level = 0.01;
    vi.advanceTimersByTime(500);
    const stats = audio.getDenoiseStats();
    expect(stats).toMatchObject({ micSampleRate: 44_100, applied: true, speechFrames: 10, pctCutOver10dB: 100 });
    expect(stats.meanCutDb).toBeCloseTo(-20, 5);
  });

  it('cleans up in order: meter, monitor, sources, suppressor, tracks, context', async () => {
    vi.useFakeTimers();
    const mic = fakeMic();
    const pending = buildProcessedAudioWith(null, mic.env);
    await vi.advanceTimersByTimeAsync(0);
    const audio = await pending;
    audio.enableMonitor();
    mic.log.length = 0;
    audio.cleanup();
    expect(mic.log).toEqual([
      'disconnect monitor source -> gain 0',
      'disconnect monitor source',
      'disconnect capture source',
      'disconnect suppressor',
      'stop raw track',
      'close context',
    ]);
    expect(vi.getTimerCount()).toBe(0);
    expect(mic.rawTrack.readyState).toBe('ended');
  });
});

describe('the monitor', () => {
  it('routes a second source through the gain, and removing a missing route is no error', async () => {
    const { mic, audio } = await build();
    expect(() => audio.disableMonitor()).not.toThrow();
    audio.enableMonitor();
    const [, monitorSource] = mic.context().sources;
    expect([...monitorSource!.links].map((node) => node.name)).toEqual(['gain 0']);
    audio.disableMonitor();
    expect(monitorSource!.links.size).toBe(0);
    // Turned on again, it uses the same source.
    audio.enableMonitor();
    expect(mic.context().sources).toHaveLength(2);
  });

  it('never turned on, cleaning up has no monitor source to take apart', async () => {
    const { mic, audio } = await build();
    mic.log.length = 0;
    audio.cleanup();
    expect(mic.log.filter((line) => line.includes('monitor'))).toEqual([]);
  });
});

describe('without the suppressor', () => {
  it.each([
    ['the worklet script fails', { addModuleFails: true }],
    ['the module fetch fails', { fetchFails: true }],
    ['the bytes are no module', { compileFails: true }],
    ['the processor cannot run the module', { processor: 'not-ready' }],
  ] as const)('%s: the raw track and the fallback record', async (_case, options) => {
    const { mic, audio } = await build({ ...options, micSampleRate: 44_100 });
    expect(warn).toHaveBeenCalledWith(LOG_SUPPRESSOR_UNAVAILABLE, expect.any(Error));
    expect(audio.denoiseApplied).toBe(false);
    expect(audio.track).toBe(mic.rawTrack);
    expect(processedOutputOf(audio.track)).toBeNull();
    expect(audio.getDenoiseStats()).toEqual({
      micSampleRate: 44_100,
      applied: false,
      speechFrames: 0,
      meanCutDb: 0,
      pctCutOver10dB: 0,
    });
    expect(mic.log.filter((line) => line.includes('suppressor') && line.startsWith('connect'))).toEqual([]);
  });

  it('a processor that never says it runs counts as not running after the wait', async () => {
    vi.useFakeTimers();
    const mic = fakeMic({ processor: 'silent' });
    let settled = false;
    const pending = buildProcessedAudioWith(null, mic.env).finally(() => {
      settled = true;
    });
    await vi.advanceTimersByTimeAsync(SUPPRESSOR_READY_TIMEOUT_MS - 1);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const audio = await pending;
    expect(audio.denoiseApplied).toBe(false);
    expect(audio.track).toBe(mic.rawTrack);
    expect(mic.node()?.port.onmessage).toBeNull();
  });

  it('setDenoise asks the browser for its own suppression and ignores a refusal', async () => {
    const { mic, audio } = await build({ fetchFails: true });
    audio.setDenoise(true);
    mic.rawTrack.rejectConstraints = true;
    expect(() => audio.setDenoise(false)).not.toThrow();
    await Promise.resolve();
    expect(mic.rawTrack.applied).toEqual([{ noiseSuppression: true }, { noiseSuppression: false }]);
  });

  it('cleans up without meter and suppressor', async () => {
    const { mic, audio } = await build({ compileFails: true });
    audio.enableMonitor();
    mic.log.length = 0;
    audio.cleanup();
    expect(mic.log).toEqual([
      'disconnect monitor source -> gain 0',
      'disconnect monitor source',
      'disconnect capture source',
      'stop raw track',
      'close context',
    ]);
  });

  it('the level analyser hears the raw capture only', async () => {
    const { mic } = await build({ fetchFails: true });
    const level = mic.context().analysers[0]!;
    const feeding = mic.log.filter((line) => line.endsWith(`-> ${level.name}`));
    expect(feeding).toEqual(['connect capture source -> level analyser']);
  });
});
