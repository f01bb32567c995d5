// The statistics panel's texts, as plain functions of the statistics record.
import type { DenoiseStats } from '../mic/micRules';
import type { ConnectionQualityLevel } from '../room/roomAdapter';
import { SIGNAL } from '../../ui';

export interface StatsLine {
  label: string;
  value: string;
  /** A colour for the value (the connection quality). */
  color?: string;
  bold?: boolean;
}

/** The microphone bar: filled percent and colour. */
export function micLevelBar(level: number): { percent: number; color: string } {
  const percent = Math.min(100, Math.round(400 * level));
  const color = percent > 80 ? SIGNAL.red : percent > 40 ? SIGNAL.green : SIGNAL.blue;
  return { percent, color };
}

const QUALITY: Record<ConnectionQualityLevel, { name: string; color: string }> = {
  excellent: { name: 'Excellent', color: SIGNAL.green },
  good: { name: 'Good', color: SIGNAL.lime },
  poor: { name: 'Poor', color: SIGNAL.amber },
  lost: { name: 'Lost', color: SIGNAL.red },
  unknown: { name: 'Unknown', color: SIGNAL.lightGrey },
};

export function connectionLine(quality: ConnectionQualityLevel | null): StatsLine {
  if (quality === null) return { label: 'Connection', value: 'Measuring…' };
  const { name, color } = QUALITY[quality];
  return { label: 'Connection', value: name, color, bold: true };
}

export function micRateText(rate: number | null): string {
  if (rate === null) return 'unknown';
  if (rate === 48_000) return '48 kHz';
  return `${rate / 1000} kHz → 48 kHz`;
}

export function denoiseLines(denoise: DenoiseStats | undefined): StatsLine[] {
  if (!denoise) return [];
  const rate = { label: 'Mic rate', value: micRateText(denoise.micSampleRate) };
  if (!denoise.applied) return [rate, { label: 'RNNoise', value: 'not running' }];
  const value =
    denoise.speechFrames < 20
      ? 'speak to measure'
      : `${denoise.meanCutDb.toFixed(1)} dB avg, ${Math.round(denoise.pctCutOver10dB)}% cut >10 dB`;
  return [rate, { label: 'RNNoise on voice', value }];
}

export function trafficLines(stats: {
  inJitter: number;
  inPacketsLost: number;
  inAudioLevel: number;
  inBytesReceived: number;
  outBytesSent: number;
  outPacketsSent: number;
}): StatsLine[] {
  return [
    { label: 'Inbound jitter', value: `${(1000 * stats.inJitter).toFixed(1)} ms` },
    { label: 'Packet loss', value: stats.inPacketsLost > 0 ? `${stats.inPacketsLost} pkts` : '0' },
    { label: 'Remote audio', value: `${Math.round(100 * stats.inAudioLevel)}%` },
    {
      label: 'Inbound',
      value: stats.inBytesReceived > 0 ? `${Math.round(stats.inBytesReceived / 1024)} KB received` : '—',
    },
    {
      label: 'Outbound',
      value:
        stats.outBytesSent > 0
          ? `${Math.round(stats.outBytesSent / 1024)} KB (${stats.outPacketsSent} pkts) sent`
          : '—',
    },
  ];
}
