// A login challenge is whatever text the server chose, and the client signs it with the same key
// that signs join requests, channel messages and direct messages. A hostile server could send one
// of those texts as a "challenge" and replay the signature elsewhere, so any challenge that could
// be taken for another signed text is refused before it reaches the signer.
//
// A channel message is signed as "<channelId>:<timestamp>:<content>", and a channel id may itself
// hold colons, so the shape around the timestamp proves nothing: a server with a lenient time
// parser accepts offsets, lower-case letters, extended years and basic forms alike. What every
// such text needs is a date and time, and a random challenge (hex or Base64) never holds one, so
// a challenge holding a date in any ISO 8601 or RFC 3339 form, anywhere, is refused.

/** Any decimal digit, so that digits of other scripts do not slip past. */
const DIGIT = String.raw`\p{Nd}`;

/**
 * A year-first calendar date with "-", "/" or "." between its parts ("2026-12-17", "2026/1/7");
 * with or without a time, since lenient parsers read a bare date as midnight. Extended years
 * ("+02026-12-17") end in one.
 */
const CALENDAR_DATE = new RegExp(String.raw`${DIGIT}{4}([-/.])${DIGIT}{1,2}\1${DIGIT}{1,2}`, 'u');

/**
 * A date in basic form ("20261217"), an ordinal date ("2026-351", "2026351"), a week date
 * ("2026-W51-4", "2026W514") or one with a two-digit year, followed by "T", "t" or a blank and
 * the hour. Bare digit runs are not refused: random hex is full of them.
 */
const DATE_THEN_TIME = new RegExp(
  String.raw`(?:${DIGIT}{2}-?${DIGIT}{2}-?${DIGIT}{2,3}|${DIGIT}{4}-?W${DIGIT}{2}(?:-?${DIGIT})?)[T\s]${DIGIT}{2}`,
  'iu',
);

/** Prefixes of the join-request and direct-message texts. */
const SIGNED_TEXT_PREFIXES = ['join:', 'dm:'] as const;

export const LOGIN_CHALLENGE_REFUSED = 'Refused to sign a login challenge that looks like another signed message';

/** True when the challenge holds a date (and time) in any ISO 8601 or RFC 3339 form. */
export function holdsDateTime(challenge: string): boolean {
  return CALENDAR_DATE.test(challenge) || DATE_THEN_TIME.test(challenge);
}

/** True when the challenge could be taken for a join, direct-message or channel-message text. */
export function looksLikeOtherSignedText(challenge: string): boolean {
  return SIGNED_TEXT_PREFIXES.some((prefix) => challenge.startsWith(prefix)) || holdsDateTime(challenge);
}
