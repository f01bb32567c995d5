import { describe, expect, it } from 'vitest';
import {
  captureConstraints,
  chosenMicDevice,
  isSpeechLevel,
  keepMeasurement,
  meterStats,
  micChoiceLabel,
  micDeviceLabel,
  minimalConstraints,
  readinessOf,
  reportedSampleRate,
  resampleWarning,
  rootMeanSquare,
  suppressionCutDb,
  unappliedStats,
} from './micRules';

describe('capture constraints', () => {
  const off = {
    echoCancellation: { ideal: false },
    noiseSuppression: { ideal: false },
    autoGainControl: { ideal: false },
    channelCount: { ideal: 1 },
  };
  it.each([
    [null, off, true],
    ['abc', { ...off, deviceId: { exact: 'abc' } }, { deviceId: { exact: 'abc' } }],
    ['', { ...off, deviceId: { exact: '' } }, { deviceId: { exact: '' } }],
  ] as const)('device %j', (deviceId, first, retry) => {
    expect(captureConstraints(deviceId)).toEqual(first);
    expect(minimalConstraints(deviceId)).toEqual(retry);
  });
});

describe('resampleWarning', () => {
  it.each([
    [44_100, 48_000, '[mic] device runs at 44100 Hz, resampling to 48000 Hz for RNNoise'],
    [16_000, 48_000, '[mic] device runs at 16000 Hz, resampling to 48000 Hz for RNNoise'],
    [48_000, 48_000, null],
    [null, 48_000, null],
  ] as const)('%s Hz into %s Hz', (device, context, expected) => {
    expect(resampleWarning(device, context)).toBe(expected);
  });
});

describe('reportedSampleRate', () => {
  it.each([
    [{ sampleRate: 44_100 }, 44_100],
    [{}, null],
    [{ sampleRate: Number.NaN }, null],
  ] as const)('%j', (settings, expected) => {
    expect(reportedSampleRate(settings)).toBe(expected);
  });
});

describe('rootMeanSquare', () => {
  it.each([
    [[0, 0, 0, 0], 0],
    [[0.5, -0.5, 0.5, -0.5], 0.5],
    [[1, 0, 0, 0], 0.5],
    [[3, 4], Math.sqrt(12.5)],
    [[], 0],
  ])('%j', (samples, expected) => {
    expect(rootMeanSquare(new Float32Array(samples))).toBeCloseTo(expected, 6);
  });
});

describe('meter arithmetic', () => {
  it.each([
    [0.005999, false],
    [0.006, true],
    [0.5, true],
    [Number.NaN, false],
  ])('raw level %s is speech: %s', (raw, expected) => {
    expect(isSpeechLevel(raw)).toBe(expected);
  });

  it.each([
    [0.1, 0.1, 0],
    [0.1, 0.01, -20],
    [0.1, 1, 20],
    [0.1, 0, 20 * Math.log10(0.000001 / 0.1)],
  ])('raw %s, processed %s: %s dB', (raw, processed, expected) => {
    expect(suppressionCutDb(raw, processed)).toBeCloseTo(expected, 9);
  });

  it('keeps the latest 200 measurements', () => {
    const list: number[] = [];
    for (let i = 0; i < 205; i++) keepMeasurement(list, i);
    expect(list).toHaveLength(200);
    expect(list[0]).toBe(5);
    expect(list.at(-1)).toBe(204);
  });

  it.each([
    [[], null, { micSampleRate: null, applied: true, speechFrames: 0, meanCutDb: 0, pctCutOver10dB: 0 }],
    [[-20, -5, -10, 0], 48_000, { micSampleRate: 48_000, applied: true, speechFrames: 4, meanCutDb: -8.75, pctCutOver10dB: 25 }],
    [[-30, -11], 44_100, { micSampleRate: 44_100, applied: true, speechFrames: 2, meanCutDb: -20.5, pctCutOver10dB: 100 }],
  ] as const)('stats of %j', (list, rate, expected) => {
    expect(meterStats(list, rate)).toEqual(expected);
  });

  it('stats without the suppressor', () => {
    expect(unappliedStats(32_000)).toEqual({
      micSampleRate: 32_000,
      applied: false,
      speechFrames: 0,
      meanCutDb: 0,
      pctCutOver10dB: 0,
    });
  });
});

describe('readinessOf', () => {
  it.each([
    [{ type: 'ready', value: true }, true],
    [{ type: 'ready', value: false }, false],
    [{ type: 'ready' }, false],
    [{ type: 'ready', value: 1 }, false],
    [{ type: 'setEnabled', value: true }, null],
    ['ready', null],
    [null, null],
  ])('%j', (message, expected) => {
    expect(readinessOf(message)).toBe(expected);
  });
});

describe('picker labels', () => {
  const devices = [
    { deviceId: 'built-in-0001', label: 'Built-in microphone' },
    { deviceId: '0123456789abcdef0123', label: '' },
  ];
  it.each([
    [null, 'Default', null],
    ['built-in-0001', 'Built-in microphone', 'built-in-0001'],
    ['0123456789abcdef0123', '0123456789ab', '0123456789abcdef0123'],
    ['unplugged', 'Default', null],
  ])('micDeviceId %j shows %j', (id, label, chosen) => {
    expect(micChoiceLabel(devices, id)).toBe(label);
    expect(chosenMicDevice(devices, id)?.deviceId ?? null).toBe(chosen);
  });

  it.each([
    [{ deviceId: 'abcdefghijklmnop', label: 'USB' }, 'USB'],
    [{ deviceId: 'abcdefghijklmnop', label: '' }, 'abcdefghijkl'],
    [{ deviceId: 'short', label: '' }, 'short'],
  ])('%j', (device, expected) => {
    expect(micDeviceLabel(device)).toBe(expected);
  });
});
