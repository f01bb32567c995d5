import { describe, expect, it } from 'vitest';
import { readVoiceStats, withQuality, type VoiceStats } from './voiceStats';

/** A stats report as the browser hands it: a map of id → entry. */
const report = (...entries: Record<string, unknown>[]) =>
  new Map(entries.map((entry, i) => [`e${i}`, entry])) as unknown as RTCStatsReport;

const ZERO = { inJitter: 0, inPacketsLost: 0, inAudioLevel: 0, inBytesReceived: 0, outBytesSent: 0, outPacketsSent: 0 };

describe('readVoiceStats', () => {
  it.each<[string, RTCStatsReport | null, RTCStatsReport | null, Partial<VoiceStats>]>([
    [
      'the last inbound and outbound audio entries give the numbers',
      report(
        { type: 'inbound-rtp', kind: 'audio', jitter: 0.5, packetsLost: 9, audioLevel: 0.9, bytesReceived: 1 },
        { type: 'inbound-rtp', kind: 'video', jitter: 7, packetsLost: 7, bytesReceived: 7 },
        { type: 'inbound-rtp', kind: 'audio', jitter: 0.02, packetsLost: 3, audioLevel: 0.25, bytesReceived: 5000 },
      ),
      report({ type: 'outbound-rtp', kind: 'audio', bytesSent: 800, packetsSent: 40 }, { type: 'transport', bytesSent: 9 }),
      { inJitter: 0.02, inPacketsLost: 3, inAudioLevel: 0.25, inBytesReceived: 5000, outBytesSent: 800, outPacketsSent: 40 },
    ],
    ['absent fields read as 0', report({ type: 'inbound-rtp', kind: 'audio', jitter: 0.01 }), report(), { ...ZERO, inJitter: 0.01 }],
    ['no connections read as 0', null, null, ZERO],
  ])('%s', (_name, receiving, sending, expected) => {
    expect(readVoiceStats({ receiving, sending }, 0.1, undefined, null)).toEqual({
      micLevel: 0.1,
      denoise: undefined,
      quality: null,
      ...ZERO,
      ...expected,
    });
  });

  it('keeps the quality of the previous record', () => {
    const previous = withQuality(null, 'good');
    expect(readVoiceStats({ receiving: null, sending: null }, 0, undefined, previous).quality).toBe('good');
  });
});

describe('withQuality', () => {
  it('starts a record of zeros, or changes only the quality of the one there is', () => {
    const first = withQuality(null, 'poor');
    expect(first).toEqual({ micLevel: 0, quality: 'poor', ...ZERO });
    const full = { ...first, inJitter: 0.3, micLevel: 0.2 };
    expect(withQuality(full, 'excellent')).toEqual({ ...full, quality: 'excellent' });
  });
});
