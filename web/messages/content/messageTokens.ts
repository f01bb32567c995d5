// The structure found in a channel message's plain text when it is shown: mentions, links,
// media links, emoji shortcodes, lines and line breaks.

import {
  IMAGE_URL_PATTERN,
  KEY_MENTION_PATTERN,
  SHORTCODE_PATTERN,
  URL_PATTERN,
  VIDEO_URL_PATTERN,
  mentionPatternFor,
} from './contentPatterns';
import { parseSpotifyLink, parseYouTubeVideoId, type SpotifyItemType } from './mediaLinks';

export type { SpotifyItemType } from './mediaLinks';

/** One piece of a message, in text order. */
export type ContentToken =
  /** One line of text: never empty, never containing a line feed. */
  | { type: 'text'; value: string }
  | { type: 'break' }
  /** "@" followed by the public key as written. */
  | { type: 'mention'; value: string }
  /** The role name as written after "@". */
  | { type: 'role_mention'; value: string }
  /** The whole "@everyone" as written, in any letter case. */
  | { type: 'everyone_mention'; value: string }
  /** The link types carry the whole URL. */
  | { type: 'link'; value: string }
  | { type: 'image'; value: string }
  | { type: 'video'; value: string }
  | { type: 'youtube'; value: string; videoId: string }
  | { type: 'spotify'; value: string; spotifyType: SpotifyItemType; spotifyId: string }
  /** The shortcode name without its colons; whether it exists is decided when shown. */
  | { type: 'custom_emoji'; value: string };

export type ContentTokenType = ContentToken['type'];

/**
 * A replied-to message as a reply preview shows it: the loaded message whose id is the
 * reply's `replyToId`, or the copy the chat server embeds in `replyTo` when it is not loaded.
 */
export interface ReplyTarget {
  id: number;
  senderId: string;
  content: string;
  /** Absent means "text". */
  type?: 'text' | 'gif';
  deletedAt?: string;
}

/**
 * Splits a message into tokens: mentions first, then links in what is left, then emoji
 * shortcodes, then lines. Concatenating the tokens' texts ("@" before a role name, colons
 * around a shortcode name, a line feed for a break) gives the message back.
 */
export function tokenizeMessageContent(text: string, roleNames: readonly string[]): ContentToken[] {
  const tokens: ContentToken[] = [];
  if (text === '') return tokens;
  if (!text.includes('@')) {
    pushLinksAndText(tokens, text);
    return tokens;
  }
  // Only a match is a mention. The second "@everyone" of "@everyone@everyone" follows a word
  // character, so it stays text even though the piece reads like a mention.
  const { regex, lowerRoleNames } = mentionPatternFor(roleNames);
  regex.lastIndex = 0;
  let from = 0;
  for (let match = regex.exec(text); match !== null; match = regex.exec(text)) {
    const found = match[0];
    if (match.index > from) pushLinksAndText(tokens, text.slice(from, match.index));
    const mention = mentionToken(found, lowerRoleNames);
    if (mention) tokens.push(mention);
    else pushLinksAndText(tokens, found);
    from = match.index + found.length;
  }
  if (from < text.length) pushLinksAndText(tokens, text.slice(from));
  return tokens;
}

function mentionToken(found: string, lowerRoleNames: ReadonlySet<string>): ContentToken | null {
  if (KEY_MENTION_PATTERN.test(found)) return { type: 'mention', value: found };
  const rest = found.slice(1);
  const lowerRest = rest.toLowerCase();
  if (lowerRest === 'everyone') return { type: 'everyone_mention', value: found };
  if (lowerRoleNames.has(lowerRest)) return { type: 'role_mention', value: rest };
  // Only reachable when the pattern's case folding and toLowerCase disagree on some letter.
  return null;
}

function pushLinksAndText(tokens: ContentToken[], piece: string): void {
  if (!piece.includes('http')) {
    pushShortcodesAndText(tokens, piece);
    return;
  }
  // Only a match is a link: a piece merely starting with "http://" ("http:// hello") is text.
  const pattern = URL_PATTERN;
  pattern.lastIndex = 0;
  let from = 0;
  for (let match = pattern.exec(piece); match !== null; match = pattern.exec(piece)) {
    const url = match[0];
    if (match.index > from) pushShortcodesAndText(tokens, piece.slice(from, match.index));
    tokens.push(linkToken(url));
    from = match.index + url.length;
  }
  if (from < piece.length) pushShortcodesAndText(tokens, piece.slice(from));
}

function linkToken(url: string): ContentToken {
  if (IMAGE_URL_PATTERN.test(url)) return { type: 'image', value: url };
  if (VIDEO_URL_PATTERN.test(url)) return { type: 'video', value: url };
  const videoId = parseYouTubeVideoId(url);
  if (videoId !== null) return { type: 'youtube', value: url, videoId };
  const spotify = parseSpotifyLink(url);
  if (spotify !== null) {
    return { type: 'spotify', value: url, spotifyType: spotify.type, spotifyId: spotify.id };
  }
  return { type: 'link', value: url };
}

function pushShortcodesAndText(tokens: ContentToken[], piece: string): void {
  if (!piece.includes(':')) {
    pushLines(tokens, piece);
    return;
  }
  const pattern = SHORTCODE_PATTERN;
  pattern.lastIndex = 0;
  let from = 0;
  for (let match = pattern.exec(piece); match !== null; match = pattern.exec(piece)) {
    const shortcode = match[0];
    if (match.index > from) pushLines(tokens, piece.slice(from, match.index));
    tokens.push({ type: 'custom_emoji', value: shortcode.slice(1, -1) });
    from = match.index + shortcode.length;
  }
  if (from < piece.length) pushLines(tokens, piece.slice(from));
}

/** Non-empty lines as text, with a break between every two lines, even empty ones. */
function pushLines(tokens: ContentToken[], piece: string): void {
  let from = 0;
  for (let end = piece.indexOf('\n'); end !== -1; end = piece.indexOf('\n', from)) {
    if (end > from) tokens.push({ type: 'text', value: piece.slice(from, end) });
    tokens.push({ type: 'break' });
    from = end + 1;
  }
  if (from < piece.length) tokens.push({ type: 'text', value: piece.slice(from) });
}
