import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { formatFullTimestamp, formatMessageTime } from './messageTime';

// A zone with daylight saving (Europe/Berlin switches on 31 March 2024), so calendar days of 23
// hours are covered; the clock is fixed by passing "now".
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'Europe/Berlin';
});
afterAll(() => {
  process.env.TZ = zone;
});

describe('formatMessageTime', () => {
  // now: Wednesday 3 April 2024, 10:00 local time.
  const NOW = '2024-04-03T08:00:00Z';

  it.each([
    ['earlier today', '2024-04-03T06:05:00Z', 'en-GB', '08:05'],
    ['just after local midnight', '2024-04-02T22:00:00Z', 'en-GB', '00:00'],
    ['later today', '2024-04-03T20:30:00Z', 'en-GB', '22:30'],
    ['tomorrow (a future time)', '2024-04-04T09:00:00Z', 'en-GB', '11:00'],
    ['minutes ago on the previous calendar day', '2024-04-02T21:59:00Z', 'en-GB', 'Yesterday at 23:59'],
    ['yesterday morning', '2024-04-02T04:00:00Z', 'en-GB', 'Yesterday at 06:00'],
    ['two days ago', '2024-04-01T12:00:00Z', 'en-GB', 'Monday at 14:00'],
    ['six days ago, across the daylight-saving change', '2024-03-28T10:00:00Z', 'en-GB', 'Thursday at 11:00'],
    ['seven days ago', '2024-03-27T10:00:00Z', 'en-GB', '27/03/2024 at 11:00'],
    ['last year', '2023-12-31T22:59:00Z', 'en-GB', '31/12/2023 at 23:59'],
    ['a 12-hour locale', '2024-04-03T11:07:00Z', 'en-US', '01:07 PM'],
    ['a 12-hour locale, yesterday', '2024-04-02T04:00:00Z', 'en-US', 'Yesterday at 06:00 AM'],
    ['another language names the weekday', '2024-04-01T12:00:00Z', 'de-DE', 'Montag at 14:00'],
    ['an invalid time', 'not a time', 'en-GB', ''],
    ['an empty time', '', 'en-GB', ''],
  ])('%s', (_case, time, locale, expected) => {
    expect(formatMessageTime(time, NOW, locale)).toBe(expected);
  });

  it('accepts dates as well as texts, and gives "" for an invalid date', () => {
    expect(formatMessageTime(new Date('2024-04-03T06:05:00Z'), new Date(NOW), 'en-GB')).toBe('08:05');
    expect(formatMessageTime(new Date(Number.NaN), new Date(NOW), 'en-GB')).toBe('');
  });
});

describe('formatFullTimestamp', () => {
  it.each([
    ['a winter time', '2024-01-05T08:04:03Z', '05/01/2024 09:04:03'],
    ['a summer time', '2024-07-14T21:30:59.900Z', '14/07/2024 23:30:59'],
    ['past local midnight', '2024-12-31T23:00:00Z', '01/01/2025 00:00:00'],
    ['an invalid time', 'yesterday', ''],
  ])('%s', (_case, time, expected) => {
    expect(formatFullTimestamp(time)).toBe(expected);
  });
});
