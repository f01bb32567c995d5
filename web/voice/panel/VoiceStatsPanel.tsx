// The statistics of the voice connection, drawn from the session's record.
import type { VoiceStats } from '../session/voiceStats';
import { connectionLine, denoiseLines, micLevelBar, trafficLines, type StatsLine } from './statsFormat';
import { SHADE, SIGNAL } from '../../ui';

export function StatsRow({ label, value, color, bold }: StatsLine) {
  return (
    <div style={{ display: 'flex', justifyContent: 'space-between', gap: 8, fontFamily: 'monospace', fontSize: 11 }}>
      <span style={{ color: SIGNAL.lightGrey }}>{label}</span>
      <span style={{ color: color ?? SIGNAL.paleGrey, fontWeight: bold ? 700 : 400 }}>{value}</span>
    </div>
  );
}

export function MicLevelBar({ level }: { level: number }) {
  const { percent, color } = micLevelBar(level);
  return (
    <div style={{ fontFamily: 'monospace', fontSize: 11 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between' }}>
        <span style={{ color: SIGNAL.lightGrey }}>Mic level</span>
        <span style={{ color: SIGNAL.paleGrey }}>{percent}%</span>
      </div>
      <div style={{ height: 6, borderRadius: 3, background: SHADE.lightWash, overflow: 'hidden' }}>
        <div
          data-mic-level={percent}
          style={{ width: `${percent}%`, height: '100%', background: color, transition: 'width 0.1s ease-out' }}
        />
      </div>
    </div>
  );
}

export function VoiceStatsPanel({ stats }: { stats: VoiceStats | null }) {
  if (!stats) return <div style={{ fontSize: 11, color: SIGNAL.lightGrey }}>Waiting for stats…</div>;
  const lines = [connectionLine(stats.quality), ...denoiseLines(stats.denoise), ...trafficLines(stats)];
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 4 }}>
      <MicLevelBar level={stats.micLevel} />
      {lines.map((line) => (
        <StatsRow key={line.label} {...line} />
      ))}
    </div>
  );
}
