// The statistics panel's record, read from the room's two peer connections.
import type { DenoiseStats } from '../mic/micRules';
import type { ConnectionQualityLevel, RoomStatsReports } from '../room/roomAdapter';

export interface VoiceStats {
  micLevel: number;
  denoise?: DenoiseStats;
  quality: ConnectionQualityLevel | null;
  /** Seconds. */
  inJitter: number;
  inPacketsLost: number;
  /** 0..1. */
  inAudioLevel: number;
  inBytesReceived: number;
  outBytesSent: number;
  outPacketsSent: number;
}

type StatsEntry = Record<string, unknown> & { type?: string; kind?: string };

/** The last audio entry of the type in the report, or null. */
function lastAudio(report: RTCStatsReport | null, type: string): StatsEntry | null {
  let found: StatsEntry | null = null;
  report?.forEach((entry: StatsEntry) => {
    if (entry.type === type && entry.kind === 'audio') found = entry;
  });
  return found;
}

const numberOf = (entry: StatsEntry | null, field: string): number => {
  const value = entry?.[field];
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
};

export function readVoiceStats(
  reports: RoomStatsReports,
  micLevel: number,
  denoise: DenoiseStats | undefined,
  previous: VoiceStats | null,
): VoiceStats {
  const inbound = lastAudio(reports.receiving, 'inbound-rtp');
  const outbound = lastAudio(reports.sending, 'outbound-rtp');
  return {
    micLevel,
    denoise,
    quality: previous?.quality ?? null,
    inJitter: numberOf(inbound, 'jitter'),
    inPacketsLost: numberOf(inbound, 'packetsLost'),
    inAudioLevel: numberOf(inbound, 'audioLevel'),
    inBytesReceived: numberOf(inbound, 'bytesReceived'),
    outBytesSent: numberOf(outbound, 'bytesSent'),
    outPacketsSent: numberOf(outbound, 'packetsSent'),
  };
}

/** The record after the local connection quality changed. */
export function withQuality(previous: VoiceStats | null, quality: ConnectionQualityLevel): VoiceStats {
  if (previous) return { ...previous, quality };
  return {
    micLevel: 0,
    quality,
    inJitter: 0,
    inPacketsLost: 0,
    inAudioLevel: 0,
    inBytesReceived: 0,
    outBytesSent: 0,
    outPacketsSent: 0,
  };
}
