// How long a ban or restriction lasts, from the dialog's inputs to the request's `banType` and
// `banUntil`. Every time sent is an ISO 8601 UTC text; anything that cannot become one (an empty,
// zero, negative, infinite or unreadable amount, a time already past, a time beyond the longest
// the restriction allows) is refused here with a message, before any request is made.

export type DurationMode = 'permanent' | 'duration' | 'date';
export type DurationUnit = 'hours' | 'days' | 'weeks';

export const DURATION_UNITS_MS: Readonly<Record<DurationUnit, number>> = {
  hours: 3_600_000,
  days: 86_400_000,
  weeks: 604_800_000,
};

export const DURATION_TEXT = {
  noDate: 'Please select a date',
  badDuration: 'Please enter a valid duration',
  pastDate: 'Please choose a time in the future',
  tooFar: 'That is later than the latest time allowed',
  tooLong: 'That duration is too long',
} as const;

export interface DurationInput {
  mode: DurationMode;
  /** The number as typed. */
  value: string;
  unit: DurationUnit;
  /** The local date and time of the picker ("YYYY-MM-DDTHH:MM"), "" when none is picked. */
  date: string;
}

export interface DurationRules {
  /** The restriction's longest time; a longer duration is cut to it, a later date refused. */
  maxDurationMs?: number | null;
  allowPermanent?: boolean;
}

export type DurationBody =
  | { ok: true; banType: DurationMode; banUntil?: string }
  | { ok: false; error: string };

// The latest time a Date can hold; later ones have no ISO text.
const MAX_DATE_MS = 8.64e15;

function iso(ms: number): string | null {
  if (!Number.isFinite(ms) || Math.abs(ms) > MAX_DATE_MS) return null;
  return new Date(ms).toISOString();
}

/** A decimal amount (exponent allowed); "Infinity", "0x10" and blanks are not amounts. */
function amountOf(text: string): number {
  const trimmed = text.trim();
  if (!/^(\d+(\.\d*)?|\.\d+)(e[+-]?\d+)?$/i.test(trimmed)) return Number.NaN;
  // "1e400" reads as Infinity, which the caller refuses like any amount that is not finite.
  return Number(trimmed);
}

/** The body fields for the inputs at the time `nowMs`, or the message that stops the request. */
export function durationBody(input: DurationInput, nowMs: number, rules: DurationRules = {}): DurationBody {
  const max = rules.maxDurationMs ?? null;
  if (input.mode === 'permanent') {
    if (rules.allowPermanent === false) return { ok: false, error: DURATION_TEXT.badDuration };
    return { ok: true, banType: 'permanent' };
  }
  if (input.mode === 'date') {
    if (!input.date) return { ok: false, error: DURATION_TEXT.noDate };
    // The picker's text has no zone: the Date reads it as the viewer's local time.
    const picked = new Date(input.date).getTime();
    const until = iso(picked);
    if (until === null) return { ok: false, error: DURATION_TEXT.noDate };
    if (picked <= nowMs) return { ok: false, error: DURATION_TEXT.pastDate };
    if (max !== null && picked > nowMs + max) return { ok: false, error: DURATION_TEXT.tooFar };
    return { ok: true, banType: 'date', banUntil: until };
  }
  const amount = amountOf(input.value);
  if (!Number.isFinite(amount) || amount <= 0) return { ok: false, error: DURATION_TEXT.badDuration };
  let span = amount * DURATION_UNITS_MS[input.unit];
  if (max !== null) span = Math.min(span, max);
  const until = iso(nowMs + span);
  if (until === null) return { ok: false, error: DURATION_TEXT.tooLong };
  return { ok: true, banType: 'duration', banUntil: until };
}

/** The picker's bounds as local "YYYY-MM-DDTHH:MM" texts: a minute from now up to the longest time. */
export function pickerBounds(nowMs: number, maxDurationMs: number | null | undefined): { min: string; max?: string } {
  const local = (ms: number) => {
    const d = new Date(ms);
    const two = (n: number) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}`;
  };
  const min = local(nowMs + 60_000);
  return maxDurationMs ? { min, max: local(nowMs + maxDurationMs) } : { min };
}
