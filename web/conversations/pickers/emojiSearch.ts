// The emoji picker's search matches the emoji characters themselves, so a pasted emoji finds
// itself while a typed name finds nothing.

import { EMOJI_CATEGORIES } from '../../messages/emoji/emojiCategories';

/** The emojis of every category containing the search text as typed; null for a blank search. */
export function searchStandardEmojis(search: string): string[] | null {
  if (search.trim() === '') return null;
  return EMOJI_CATEGORIES.flatMap((category) => category.emojis.filter((emoji) => emoji.includes(search)));
}
