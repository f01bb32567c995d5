// The statistics of the voice connection, drawn from the session's record.
import type { VoiceStats } from '../session/voiceStats';
import { connectionLine, denoiseLines, micLevelBar, trafficLines, type StatsLine } from './statsFormat';

export function StatsRow({ label, value, color, bold }: StatsLine) {
  return (
    <div style={{ display: 'flex', justifyContent: 'space-between', gap: 8, fontFamily: 'monospace', fontSize: 11 }}>
      <span style={{ color: '#9ca3af' }}>{label}</span>
      <span style={{ color: color ?? '#e5e7eb', fontWeight: bold ? 700 : 400 }}>{value}</span>
    </div>
  );
}

export function MicLevelBar({ level }: { level: number }) {
  const { percent, color } = micLevelBar(level);
  return (
    <div style={{ fontFamily: 'monospace', fontSize: 11 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between' }}>
        <span style={{ color: '#9ca3af' }}>Mic level</span>
        <span style={{ color: '#e5e7eb' }}>{percent}%</span>
      </div>
      <div style={{ height: 6, borderRadius: 3, background: 'rgba(255,255,255,0.1)', overflow: 'hidden' }}>
        <div
          data-mic-level={percent}
          style={{ width: `${percent}%`, height: '100%', background: color, transition: 'width 0.1s ease-out' }}
        />
      </div>
    </div>
  );
}

export function VoiceStatsPanel({ stats }: { stats: VoiceStats | null }) {
  if (!stats) return <div style={{ fontSize: 11, color: '#9ca3af' }}>Waiting for stats…</div>;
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
