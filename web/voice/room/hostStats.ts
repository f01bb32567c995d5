// The room engine's connection statistics as the standard WebRTC statistics reports the panel
// reads. The engine may hand entries over flat (`{type: "inbound-rtp", kind, jitter, ...}`) or in
// the media library's own nesting (`{inboundRtp: {rtc: {id}, stream: {kind}, received: {jitter},
// inbound: {bytesReceived}}}`, field names in camel or snake case, 64-bit counts as text); both
// come out flat, with camel-case names and numbers.
import type { RoomStatsReports } from './roomAdapter';

type Json = Record<string, unknown>;
export type StatsEntry = Json & { type: string; id: string };

const isObject = (value: unknown): value is Json => typeof value === 'object' && value !== null && !Array.isArray(value);

const camel = (name: string): string => name.replace(/_([a-z0-9])/g, (_, c: string) => c.toUpperCase());
const kebab = (name: string): string =>
  camel(name)
    .replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)
    .replace(/^-/, '');

/** 64-bit counters arrive as decimal text in JSON. */
const valueOf = (value: unknown): unknown =>
  typeof value === 'string' && /^-?\d+(\.\d+)?$/.test(value) ? Number(value) : value;

function flattenInto(target: Json, source: Json): void {
  for (const [name, value] of Object.entries(source)) {
    if (isObject(value)) flattenInto(target, value);
    else target[camel(name)] = valueOf(value);
  }
}

/** One entry, flat; null when it carries no type. */
export function flatStatsEntry(raw: unknown, index: number): StatsEntry | null {
  if (!isObject(raw)) return null;
  const flat: Json = {};
  let type: string | null = null;
  if (typeof raw.type === 'string') {
    type = raw.type;
    flattenInto(flat, raw);
  } else {
    // The library's form: one member naming the kind of statistics, the oneof case.
    const holder = isObject(raw.stats) ? raw.stats : raw;
    const cases = Object.entries(holder).filter(([, value]) => isObject(value));
    if (cases.length !== 1) return null;
    const [name, body] = cases[0]!;
    type = kebab(name);
    flattenInto(flat, body as Json);
  }
  const id = typeof flat.id === 'string' && flat.id !== '' ? flat.id : `${type}-${index}`;
  return { ...flat, type, id };
}

/** A statistics report (a map by entry id, as RTCStatsReport is) of the entries, or null. */
export function statsReport(entries: unknown): RTCStatsReport | null {
  if (!Array.isArray(entries)) return null;
  const report = new Map<string, StatsEntry>();
  entries.forEach((raw, index) => {
    const entry = flatStatsEntry(raw, index);
    if (entry) report.set(entry.id, entry);
  });
  return report as unknown as RTCStatsReport;
}

/** The answer of `voice_get_stats` as the room's two reports. */
export function hostStatsReports(answer: unknown): RoomStatsReports {
  if (!isObject(answer)) return { receiving: null, sending: null };
  return { receiving: statsReport(answer.receiving), sending: statsReport(answer.sending) };
}
