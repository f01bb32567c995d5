// Turning a shortcode name into its standard emoji, and offering names for a typed prefix.

import { EMOJI_ALIASES, EMOJI_SHORTCODES } from './emojiShortcodeTable';

export interface EmojiSuggestion {
  name: string;
  emoji: string;
}

/** The composer's completion list length. */
export const DEFAULT_SUGGESTION_LIMIT = 20;

/**
 * Every name, shortcodes first and then aliases, each resolved to its emoji. Suggestions walk
 * it in this order.
 */
const LOOKUP_TABLE: ReadonlyMap<string, string> = buildLookupTable();

function buildLookupTable(): Map<string, string> {
  const table = new Map<string, string>(Object.entries(EMOJI_SHORTCODES));
  for (const [alias, target] of Object.entries(EMOJI_ALIASES)) {
    // An alias names either a shortcode, whose emoji it shares, or the emoji itself.
    table.set(alias, EMOJI_SHORTCODES[target] ?? target);
  }
  return table;
}

/**
 * The emoji of a shortcode name, or undefined. The name is lower-cased and every character
 * outside a-z, 0-9 and "_" becomes "_", so "THUMBSUP" finds 👍 but "Thumbs-Up" finds nothing.
 */
export function lookupEmojiShortcode(name: string): string | undefined {
  return LOOKUP_TABLE.get(name.toLowerCase().replace(/[^a-z0-9_]/gu, '_'));
}

/**
 * Names for a typed query, in table order: names starting with it, then names only containing
 * it. Each emoji is offered once, under the first name that reaches it.
 */
export function suggestEmojiShortcodes(
  query: string,
  limit: number = DEFAULT_SUGGESTION_LIMIT,
): EmojiSuggestion[] {
  if (query === '') return [];
  const q = query.toLowerCase();
  const list: EmojiSuggestion[] = [];
  const offered = new Set<string>();
  const pass = (accept: (name: string) => boolean) => {
    for (const [name, emoji] of LOOKUP_TABLE) {
      if (list.length >= limit) return;
      if (!accept(name) || offered.has(emoji)) continue;
      offered.add(emoji);
      list.push({ name, emoji });
    }
  };
  pass((name) => name.startsWith(q));
  pass((name) => !name.startsWith(q) && name.includes(q));
  return list;
}
