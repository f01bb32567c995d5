import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeContext, FakeNode } from '../testing/fakeMicEnvironment';
import { createDenoiseMeter, measureRms } from './denoiseMeter';

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

function meterOn(rate: number | null = 48_000) {
  const log: string[] = [];
  const context = new FakeContext(48_000, log);
  context.analyserNames = ['raw analyser', 'processed analyser'];
  const raw = new FakeNode('raw', log);
  const processed = new FakeNode('processed', log);
  const meter = createDenoiseMeter(
    context as unknown as BaseAudioContext,
    raw as unknown as AudioNode,
    processed as unknown as AudioNode,
    rate,
  );
  const [rawAnalyser, processedAnalyser] = context.analysers;
  return { meter, log, rawAnalyser: rawAnalyser!, processedAnalyser: processedAnalyser! };
}

describe('measureRms', () => {
  it('fills the given buffer and measures all of it', () => {
    const context = new FakeContext(48_000, []);
    const analyser = context.createAnalyser();
    analyser.level = 0.3;
    const buffer = new Float32Array(2048);
    expect(measureRms(analyser as unknown as AnalyserNode, buffer)).toBeCloseTo(0.3, 6);
    expect(buffer[2047]).toBeCloseTo(0.3, 6);
  });
});

describe('createDenoiseMeter', () => {
  it('feeds one analyser from each node', () => {
    const { log, rawAnalyser, processedAnalyser } = meterOn();
    expect(log).toEqual(['connect raw -> raw analyser', 'connect processed -> processed analyser']);
    expect([rawAnalyser.fftSize, processedAnalyser.fftSize]).toEqual([2048, 2048]);
  });

  it('a silent microphone yields no measurements', () => {
    const { meter, rawAnalyser, processedAnalyser } = meterOn(null);
    rawAnalyser.level = 0.005;
    processedAnalyser.level = 0;
    vi.advanceTimersByTime(5_000);
    expect(meter.getStats()).toEqual({
      micSampleRate: null,
      applied: true,
      speechFrames: 0,
      meanCutDb: 0,
      pctCutOver10dB: 0,
    });
  });

  it('measures every 50 ms and holds at most 200', () => {
    const { meter, rawAnalyser, processedAnalyser } = meterOn();
    rawAnalyser.level = 0.2;
    processedAnalyser.level = 0.02;
    vi.advanceTimersByTime(49);
    expect(meter.getStats().speechFrames).toBe(0);
    vi.advanceTimersByTime(1);
    expect(meter.getStats().speechFrames).toBe(1);
    vi.advanceTimersByTime(50 * 250);
    const stats = meter.getStats();
    expect(stats.speechFrames).toBe(200);
    expect(stats.meanCutDb).toBeCloseTo(-20, 5);
    expect(stats.pctCutOver10dB).toBe(100);
  });

  it('with the suppressor off the cuts come near 0 dB and replace the older ones', () => {
    const { meter, rawAnalyser, processedAnalyser } = meterOn();
    rawAnalyser.level = 0.2;
    processedAnalyser.level = 0.02;
    vi.advanceTimersByTime(50 * 200);
    processedAnalyser.level = 0.2;
    vi.advanceTimersByTime(50 * 50);
    expect(meter.getStats().pctCutOver10dB).toBe(75);
    vi.advanceTimersByTime(50 * 150);
    expect(meter.getStats().pctCutOver10dB).toBe(0);
    expect(meter.getStats().meanCutDb).toBeCloseTo(0, 5);
  });

  it('stop ends the measuring', () => {
    const { meter, rawAnalyser, processedAnalyser } = meterOn();
    rawAnalyser.level = 0.2;
    processedAnalyser.level = 0.1;
    vi.advanceTimersByTime(100);
    meter.stop();
    vi.advanceTimersByTime(1_000);
    expect(meter.getStats().speechFrames).toBe(2);
    expect(vi.getTimerCount()).toBe(0);
  });
});
