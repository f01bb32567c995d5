// The rows of the shortcode list: the server's custom emojis first, then the standard shortcodes.

import type { CustomEmoji } from '../../foundation/model';
import { suggestEmojiShortcodes } from '../../messages/emoji/emojiShortcodes';
import { serverAssetUrl } from '../../messages/media/mediaAddress';

export type EmojiSuggestion = { name: string; emoji: string } | { name: string; imageUrl: string };

/** Rows of the list, custom and standard together. */
export const SHORTCODE_LIST_SIZE = 20;

/**
 * Custom emojis whose name contains the query (those starting with it first, otherwise in list
 * order), then the standard suggestions; cut to 20 rows. A custom emoji whose address would leave
 * the server is not offered: the message view would not draw it either.
 */
export function buildShortcodeSuggestions(
  query: string,
  customEmojis: readonly CustomEmoji[],
  serverUrl: string,
): EmojiSuggestion[] {
  const q = query.toLowerCase();
  const starting: EmojiSuggestion[] = [];
  const containing: EmojiSuggestion[] = [];
  for (const emoji of customEmojis) {
    const lower = emoji.name.toLowerCase();
    if (!lower.includes(q)) continue;
    const imageUrl = serverAssetUrl(serverUrl, emoji.url);
    if (imageUrl === null) continue;
    (lower.startsWith(q) ? starting : containing).push({ name: emoji.name, imageUrl });
  }
  const rows: EmojiSuggestion[] = [...starting, ...containing];
  if (rows.length < SHORTCODE_LIST_SIZE) rows.push(...suggestEmojiShortcodes(q, SHORTCODE_LIST_SIZE));
  return rows.slice(0, SHORTCODE_LIST_SIZE);
}
