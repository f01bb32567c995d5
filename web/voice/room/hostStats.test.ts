// The room engine's statistics entries as standard WebRTC statistics.
import { describe, expect, it } from 'vitest';
import { flatStatsEntry, hostStatsReports, statsReport } from './hostStats';

describe('flatStatsEntry', () => {
  it.each<[string, unknown, unknown]>([
    [
      'flat, kept as it is',
      { type: 'outbound-rtp', id: 'o1', kind: 'audio', bytesSent: 10 },
      { type: 'outbound-rtp', id: 'o1', kind: 'audio', bytesSent: 10 },
    ],
    [
      'the library nesting in camel case, 64-bit counts as text',
      { inboundRtp: { rtc: { id: 'i1', timestamp: '99' }, stream: { kind: 'audio' }, received: { packetsLost: '2', jitter: 0.01 } } },
      { type: 'inbound-rtp', id: 'i1', timestamp: 99, kind: 'audio', packetsLost: 2, jitter: 0.01 },
    ],
    [
      'the library nesting in snake case, under "stats"',
      { stats: { remote_inbound_rtp: { rtc: { id: 'r1' }, remote_inbound: { round_trip_time: 0.2 } } } },
      { type: 'remote-inbound-rtp', id: 'r1', roundTripTime: 0.2 },
    ],
    ['without an id', { type: 'codec', mimeType: 'audio/opus' }, { type: 'codec', id: 'codec-4', mimeType: 'audio/opus' }],
    ['two cases at once', { inboundRtp: {}, outboundRtp: {} }, null],
    ['no case', { id: 'x' }, null],
    ['not an object', 'inbound-rtp', null],
  ])('%s', (_name, raw, expected) => {
    expect(flatStatsEntry(raw, 4)).toEqual(expected);
  });
});

describe('reports', () => {
  it('map entries by id, as RTCStatsReport does', () => {
    const report = statsReport([{ type: 'codec', id: 'c' }, 'junk', { type: 'transport', id: 't' }]);
    const seen: string[] = [];
    report?.forEach((entry: { id: string }, key: string) => seen.push(`${key}=${entry.id}`));
    expect(seen).toEqual(['c=c', 't=t']);
  });

  it.each([
    [null, { receiving: null, sending: null }],
    [{ receiving: 'x' }, { receiving: null, sending: null }],
  ])('an answer of %j gives no reports', (answer, expected) => {
    expect(hostStatsReports(answer)).toEqual(expected);
  });
});
