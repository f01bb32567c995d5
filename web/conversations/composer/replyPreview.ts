// The one line of the reply bar: who is being answered, and a short form of what they wrote.

import type { ServerMember } from '../../foundation/model';
import { memberLabel } from './mentionSuggestions';

/** The message being answered, as the channel pane hands it over. */
export interface ReplyingTo {
  id: number;
  senderId: string;
  content: string;
  type: 'text' | 'gif';
}

export const SOMEONE = 'someone';
export const GIF_REPLY_TEXT = '🖼 GIF';

/**
 * "@" and a public key: 32 or more of A-Z, a-z, 0-9, "_" and "-", with none of them right before
 * the "@" (the greedy run leaves none after it).
 */
const MENTION_KEY_PATTERN = /(?<![A-Za-z0-9_-])@([A-Za-z0-9_-]{32,})/g;

export function replyAuthorName(senderId: string, members: readonly ServerMember[]): string {
  const member = members.find((m) => m.publicKey === senderId);
  return member ? memberLabel(member) || SOMEONE : SOMEONE;
}

/** The content with each "@key" shown as "@" and the member's name, or the key's first 8 characters. */
export function replyPreviewText(replyingTo: ReplyingTo, members: readonly ServerMember[]): string {
  if (replyingTo.type === 'gif') return GIF_REPLY_TEXT;
  if (!replyingTo.content.includes('@')) return replyingTo.content;
  const names = new Map(members.map((member) => [member.publicKey, memberLabel(member)]));
  return replyingTo.content.replace(MENTION_KEY_PATTERN, (_match, key: string) => `@${names.get(key) || key.slice(0, 8)}`);
}
