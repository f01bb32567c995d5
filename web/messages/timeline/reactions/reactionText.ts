// The texts of a reaction: which custom emoji a shortcode names, and who reacted.

import type { CustomEmoji, Reaction, ServerMember } from '../../../foundation/model';
import { memberByKey } from '../member/memberIndex';

const SHORTCODE = /^:([a-z0-9_]{1,32}):$/;

/** The server's custom emoji a reaction names as ":name:", if it names one. */
export function customEmojiOf(emoji: string, customEmojis: readonly CustomEmoji[]): CustomEmoji | undefined {
  const match = SHORTCODE.exec(emoji);
  if (!match) return undefined;
  return customEmojis.find((custom) => custom.name === match[1]);
}

/** A tip names at most this many reactors; the rest are counted. */
export const TIP_NAMES_SHOWN = 10;

/**
 * "Ann, Bo reacted with 👍": nickname, else user name, else the start of the key; past
 * TIP_NAMES_SHOWN names, "and 9,990 others".
 */
export function reactionTipText(reaction: Reaction, members: readonly ServerMember[] | undefined): string {
  const names = reaction.users.slice(0, TIP_NAMES_SHOWN).map((key) => {
    const member = memberByKey(members, key);
    return member?.nickname || member?.username || `${key.slice(0, 8)}…`;
  });
  const others = reaction.users.length - names.length;
  const who = others > 0 ? `${names.join(', ')} and ${others.toLocaleString('en-US')} other${others === 1 ? '' : 's'}` : names.join(', ');
  return `${who} reacted with ${reaction.emoji}`;
}
