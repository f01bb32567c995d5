import { describe, expect, it } from 'vitest';
import { connectionLine, denoiseLines, micLevelBar, micRateText, trafficLines } from './statsFormat';

describe('micLevelBar', () => {
  it.each([
    [0.3, 100, '#ef4444'],
    [0.15, 60, '#22c55e'],
    [0.1, 40, '#3b82f6'],
    [0.2025, 81, '#ef4444'],
    [0, 0, '#3b82f6'],
  ])('level %s fills %s%% in %s', (level, percent, color) => {
    expect(micLevelBar(level)).toEqual({ percent, color });
  });
});

describe('connectionLine', () => {
  it.each([
    [null, 'Measuring…', undefined],
    ['excellent', 'Excellent', '#22c55e'],
    ['good', 'Good', '#84cc16'],
    ['poor', 'Poor', '#f59e0b'],
    ['lost', 'Lost', '#ef4444'],
    ['unknown', 'Unknown', '#9ca3af'],
  ] as const)('%s shows %s', (quality, value, color) => {
    const line = connectionLine(quality);
    expect([line.value, line.color]).toEqual([value, color]);
  });
});

describe('denoiseLines', () => {
  const base = { micSampleRate: 48_000, applied: true, speechFrames: 20, meanCutDb: 12.345, pctCutOver10dB: 61.6 };
  it.each<[string, typeof base | undefined, string[]]>([
    ['absent', undefined, []],
    ['measured', base, ['Mic rate: 48 kHz', 'RNNoise on voice: 12.3 dB avg, 62% cut >10 dB']],
    ['too little speech', { ...base, speechFrames: 19 }, ['Mic rate: 48 kHz', 'RNNoise on voice: speak to measure']],
    ['not running at 44.1 kHz', { ...base, applied: false, micSampleRate: 44_100 }, ['Mic rate: 44.1 kHz → 48 kHz', 'RNNoise: not running']],
  ])('%s', (_name, denoise, lines) => {
    expect(denoiseLines(denoise).map((l) => `${l.label}: ${l.value}`)).toEqual(lines);
  });

  it('an unknown rate says so', () => {
    expect(micRateText(null)).toBe('unknown');
  });
});

describe('trafficLines', () => {
  it.each([
    [
      { inJitter: 0.0123, inPacketsLost: 4, inAudioLevel: 0.256, inBytesReceived: 5120, outBytesSent: 20480, outPacketsSent: 99 },
      ['12.3 ms', '4 pkts', '26%', '5 KB received', '20 KB (99 pkts) sent'],
    ],
    [
      { inJitter: 0, inPacketsLost: 0, inAudioLevel: 0, inBytesReceived: 0, outBytesSent: 0, outPacketsSent: 0 },
      ['0.0 ms', '0', '0%', '—', '—'],
    ],
  ])('%j', (stats, values) => {
    expect(trafficLines(stats).map((l) => l.value)).toEqual(values);
  });
});
