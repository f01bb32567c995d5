// The texts of a reaction: which custom emoji a shortcode names, and who reacted.

import type { CustomEmoji, Reaction, ServerMember } from '../../../foundation/store/types';
import { memberByKey } from '../member/memberIndex';

const SHORTCODE = /^:([a-z0-9_]{1,32}):$/;

/** The server's custom emoji a reaction names as ":name:", if it names one. */
export function customEmojiOf(emoji: string, customEmojis: readonly CustomEmoji[]): CustomEmoji | undefined {
  const match = SHORTCODE.exec(emoji);
  if (!match) return undefined;
  return customEmojis.find((custom) => custom.name === match[1]);
}

/** "Ann, Bo reacted with 👍": nickname, else user name, else the start of the key. */
export function reactionTipText(reaction: Reaction, members: readonly ServerMember[] | undefined): string {
  const names = reaction.users.map((key) => {
    const member = memberByKey(members, key);
    return member?.nickname || member?.username || `${key.slice(0, 8)}…`;
  });
  return `${names.join(', ')} reacted with ${reaction.emoji}`;
}
