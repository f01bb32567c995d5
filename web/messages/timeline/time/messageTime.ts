// The times a message row shows: a short relative form under the sender's name, and the full
// local date and time shown while Shift is held long.

const DAY_MS = 86_400_000;

/** A time as the row receives it: the message's ISO 8601 text, or a date. */
export type MessageTimeInput = string | Date;

function toDate(time: MessageTimeInput): Date | null {
  const date = typeof time === 'string' ? new Date(time) : new Date(time.getTime());
  return Number.isNaN(date.getTime()) ? null : date;
}

// Making a locale format is costly (far more than using one), and every row with a header shows
// a time: each format is made once per locale and kept.
const formats = new Map<string, Intl.DateTimeFormat>();

function format(locales: Intl.LocalesArgument, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = JSON.stringify([locales ?? null, options]);
  let made = formats.get(key);
  if (!made) {
    made = new Intl.DateTimeFormat(locales, options);
    formats.set(key, made);
  }
  return made;
}

const CLOCK: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit' };
const WEEKDAY: Intl.DateTimeFormatOptions = { weekday: 'long' };

function localMidnight(date: Date): number {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

function twoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

/** "dd/mm/yyyy" in local time. */
function numericDate(date: Date): string {
  return `${twoDigits(date.getDate())}/${twoDigits(date.getMonth() + 1)}/${date.getFullYear()}`;
}

/**
 * Calendar days are counted between local midnights and rounded, so a day that is 23 or 25 hours
 * long (a daylight-saving change) still counts as one.
 */
function calendarDaysBetween(earlier: Date, later: Date): number {
  return Math.round((localMidnight(later) - localMidnight(earlier)) / DAY_MS);
}

/**
 * "09:07" today (or in the future), "Yesterday at 09:07", "Tuesday at 09:07" within the week,
 * "05/03/2024 at 09:07" before that; the locale decides 12- or 24-hour display and the weekday's
 * name. An invalid time gives "".
 */
export function formatMessageTime(
  time: MessageTimeInput,
  now: MessageTimeInput = new Date(),
  locales?: Intl.LocalesArgument,
): string {
  const date = toDate(time);
  const today = toDate(now);
  if (date === null || today === null) return '';
  const clock = format(locales, CLOCK).format(date);
  const days = calendarDaysBetween(date, today);
  if (days <= 0) return clock;
  if (days === 1) return `Yesterday at ${clock}`;
  if (days < 7) return `${format(locales, WEEKDAY).format(date)} at ${clock}`;
  return `${numericDate(date)} at ${clock}`;
}

/** "05/03/2024 09:07:45": local date and 24-hour time with seconds. An invalid time gives "". */
export function formatFullTimestamp(time: MessageTimeInput): string {
  const date = toDate(time);
  if (date === null) return '';
  const clock = [date.getHours(), date.getMinutes(), date.getSeconds()].map(twoDigits).join(':');
  return `${numericDate(date)} ${clock}`;
}
