// Whether a message is nothing but emojis, so the content view can show it large.

import type { CustomEmoji } from '../../foundation/model';
import { lookupEmojiShortcode } from '../emoji/emojiShortcodes';
import { EMOJI_ONLY_PATTERN } from './contentPatterns';
import type { ContentToken } from './messageTokens';

/**
 * True when the tokens hold at least one emoji and nothing else but white space and breaks:
 * text made only of standard emojis, or shortcodes the server or the standard table knows.
 */
export function isEmojiOnlyMessage(
  tokens: readonly ContentToken[],
  customEmojis: readonly Pick<CustomEmoji, 'name'>[],
): boolean {
  let count = 0;
  for (const token of tokens) {
    switch (token.type) {
      case 'break':
        continue;
      case 'text': {
        const rest = token.value.replace(/\s+/g, '');
        if (rest === '') continue;
        if (!EMOJI_ONLY_PATTERN.test(rest)) return false;
        count++;
        continue;
      }
      case 'custom_emoji': {
        const known =
          customEmojis.some((emoji) => emoji.name === token.value) ||
          lookupEmojiShortcode(token.value) !== undefined;
        if (!known) return false;
        count++;
        continue;
      }
      default:
        return false;
    }
  }
  return count > 0;
}
