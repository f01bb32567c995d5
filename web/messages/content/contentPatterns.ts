// The patterns that find structure in a message's plain text. A word character is an ASCII
// letter, an ASCII digit or "_". None of them can backtrack more than a bounded amount per
// starting position, so matching stays linear in the text.

/**
 * "http://" or "https://" and everything up to white space or one of < > " { } | \ ^ ` [ ].
 * Punctuation right after a URL is part of it. Global: reset lastIndex before an exec loop.
 */
export const URL_PATTERN = /https?:\/\/[^\s<>"{}|\\^`[\]]+/g;

/**
 * Tested against a URL already found by URL_PATTERN: it ends with an image extension, in any
 * letter case, optionally followed by a query.
 */
export const IMAGE_URL_PATTERN = /\.(?:webp|jpe?g|png|gif)(?:\?\S*)?$/i;

/** As IMAGE_URL_PATTERN, for video files. */
export const VIDEO_URL_PATTERN = /\.(?:mp4|webm)(?:\?\S*)?$/i;

/** ":name:" with 1 to 32 of a-z, 0-9 and "_" (lower case only). Global. */
export const SHORTCODE_PATTERN = /:[a-z0-9_]{1,32}:/g;

const PICTOGRAPH = String.raw`\p{Extended_Pictographic}(?:\uFE0F|[\u{1F3FB}-\u{1F3FF}])?`;
const EMOJI_UNIT =
  String.raw`(?:${PICTOGRAPH}(?:\u200D${PICTOGRAPH})*` +
  String.raw`|[\u{1F1E6}-\u{1F1FF}]{2}` +
  String.raw`|[0-9#*]\uFE0F?\u20E3)`;

/**
 * The whole string is one or more emojis: a pictograph with an optional presentation selector
 * or skin tone and any ZWJ continuations, a regional-indicator flag pair, or a keycap.
 */
export const EMOJI_ONLY_PATTERN = new RegExp(`^${EMOJI_UNIT}+$`, 'u');

/** "@" and 32 or more key characters: a public key written after "@". */
export const KEY_MENTION_PATTERN = /^@[A-Za-z0-9_-]{32,}$/;

export interface MentionPattern {
  /** Global and case-insensitive: reset lastIndex before an exec loop. */
  readonly regex: RegExp;
  /** The role names in lower case, for telling a role mention from the other kinds. */
  readonly lowerRoleNames: ReadonlySet<string>;
}

/**
 * "@" not after a word character, then a public key, a role name (longest first, equal lengths
 * in list order) or "everyone", not followed by a word character. Letter case is ignored.
 * Empty role names are left out: they would make a lone "@" a role mention.
 */
export function buildMentionPattern(roleNames: readonly string[]): MentionPattern {
  const names = roleNames.filter((name) => name !== '');
  // Array.prototype.sort is stable, which keeps equal lengths in list order.
  const alternatives = [...names]
    .sort((a, b) => b.length - a.length)
    .map(escapeRegExp);
  const source =
    '(?<![A-Za-z0-9_])@(?:[A-Za-z0-9_-]{32,}|' +
    alternatives.map((a) => a + '|').join('') +
    'everyone)(?![A-Za-z0-9_])';
  // No "u" flag: with it, case-insensitive matching would fold characters such as the Kelvin
  // sign into ASCII letters and blur the word-character edges.
  return {
    regex: new RegExp(source, 'gi'),
    lowerRoleNames: new Set(names.map((name) => name.toLowerCase())),
  };
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
}

const CACHE_LIMIT = 16;
const patternCache = new Map<string, MentionPattern>();
let lastNames: readonly string[] = [];
let lastPattern: MentionPattern | null = null;

function sameNames(a: readonly string[], b: readonly string[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * The mention pattern for a role-name list, compiled once per distinct list: a timeline
 * tokenises thousands of rows with the same roles.
 */
export function mentionPatternFor(roleNames: readonly string[]): MentionPattern {
  if (lastPattern && sameNames(roleNames, lastNames)) return lastPattern;
  const key = JSON.stringify(roleNames);
  let pattern = patternCache.get(key);
  if (pattern) {
    // Refresh its place so the least recently used list is the one dropped.
    patternCache.delete(key);
  } else {
    pattern = buildMentionPattern(roleNames);
    if (patternCache.size >= CACHE_LIMIT) {
      const oldest = patternCache.keys().next().value;
      if (oldest !== undefined) patternCache.delete(oldest);
    }
  }
  patternCache.set(key, pattern);
  lastNames = [...roleNames];
  lastPattern = pattern;
  return pattern;
}
