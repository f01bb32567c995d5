import { describe, expect, it } from 'vitest';
import { durationBody, DURATION_TEXT, type DurationInput } from './banUntil';
import { MAX_TIMEOUT_MS } from './moderationModel';

// A fixed clock: Thu 2026-12-17 12:00:00 UTC.
const NOW = Date.UTC(2026, 11, 17, 12, 0, 0);
const iso = (ms: number) => new Date(ms).toISOString();
const input = (over: Partial<DurationInput>): DurationInput => ({ mode: 'duration', value: '1', unit: 'hours', date: '', ...over });
/** The picker's local text for a UTC time, as the viewer's zone shows it. */
function localText(ms: number): string {
  const d = new Date(ms);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}`;
}

const BAN = { maxDurationMs: null, allowPermanent: true };
const TIMEOUT = { maxDurationMs: MAX_TIMEOUT_MS, allowPermanent: false };

describe('ban and restriction durations', () => {
  it.each([
    ['permanent ban', input({ mode: 'permanent' }), BAN, { ok: true, banType: 'permanent' }],
    ['0.5 hours', input({ value: '0.5' }), BAN, { ok: true, banType: 'duration', banUntil: iso(NOW + 1_800_000) }],
    ['7 days', input({ value: '7', unit: 'days' }), BAN, { ok: true, banType: 'duration', banUntil: iso(NOW + 7 * 86_400_000) }],
    ['2 weeks', input({ value: '2', unit: 'weeks' }), BAN, { ok: true, banType: 'duration', banUntil: iso(NOW + 2 * 604_800_000) }],
    ['30 day timeout is cut to 28 days', input({ value: '30', unit: 'days' }), TIMEOUT, { ok: true, banType: 'duration', banUntil: iso(NOW + MAX_TIMEOUT_MS) }],
    ['empty amount', input({ value: '' }), BAN, { ok: false, error: DURATION_TEXT.badDuration }],
    ['zero', input({ value: '0' }), BAN, { ok: false, error: DURATION_TEXT.badDuration }],
    ['negative', input({ value: '-3' }), BAN, { ok: false, error: DURATION_TEXT.badDuration }],
    ['1e400 (infinite)', input({ value: '1e400' }), BAN, { ok: false, error: DURATION_TEXT.badDuration }],
    ['1e400 timeout is not cut to 28 days either', input({ value: '1e400' }), TIMEOUT, { ok: false, error: DURATION_TEXT.badDuration }],
    ['1e2 hours is a hundred hours', input({ value: '1e2' }), BAN, { ok: true, banType: 'duration', banUntil: iso(NOW + 100 * 3_600_000) }],
    ['1e-400 (zero)', input({ value: '1e-400' }), BAN, { ok: false, error: DURATION_TEXT.badDuration }],
    ['hexadecimal', input({ value: '0x10' }), BAN, { ok: false, error: DURATION_TEXT.badDuration }],
    ['Infinity', input({ value: 'Infinity' }), BAN, { ok: false, error: DURATION_TEXT.badDuration }],
    ['NaN', input({ value: 'NaN' }), BAN, { ok: false, error: DURATION_TEXT.badDuration }],
    ['a duration beyond any date', input({ value: '99999999999999', unit: 'weeks' }), BAN, { ok: false, error: DURATION_TEXT.tooLong }],
    ['until date without a date', input({ mode: 'date' }), BAN, { ok: false, error: DURATION_TEXT.noDate }],
    ['an unreadable date', input({ mode: 'date', date: 'soon' }), BAN, { ok: false, error: DURATION_TEXT.noDate }],
    ['a past date', input({ mode: 'date', date: localText(NOW - 3_600_000) }), BAN, { ok: false, error: DURATION_TEXT.pastDate }],
    ['a past date for a timeout', input({ mode: 'date', date: localText(NOW - 60_000) }), TIMEOUT, { ok: false, error: DURATION_TEXT.pastDate }],
    ['a timeout date beyond 28 days', input({ mode: 'date', date: localText(NOW + MAX_TIMEOUT_MS + 3_600_000) }), TIMEOUT, { ok: false, error: DURATION_TEXT.tooFar }],
    ['a ban date a year ahead', input({ mode: 'date', date: localText(NOW + 365 * 86_400_000) }), BAN, { ok: true, banType: 'date', banUntil: iso(NOW + 365 * 86_400_000) }],
    ['a timeout date in 2 days, sent as UTC', input({ mode: 'date', date: localText(NOW + 2 * 86_400_000) }), TIMEOUT, { ok: true, banType: 'date', banUntil: iso(NOW + 2 * 86_400_000) }],
    ['a timeout cannot be permanent', input({ mode: 'permanent' }), TIMEOUT, { ok: false, error: DURATION_TEXT.badDuration }],
  ])('%s', (_name, given, rules, expected) => {
    expect(durationBody(given, NOW, rules)).toEqual(expected);
  });

  it('every time sent is an ISO text in UTC', () => {
    const body = durationBody(input({ mode: 'date', date: localText(NOW + 86_400_000) }), NOW, TIMEOUT);
    expect(body.ok && body.banUntil).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
  });
});
