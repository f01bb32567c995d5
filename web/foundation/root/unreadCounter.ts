// Counting "NEW_MESSAGE" events of channels the user is not looking at. Only channels the server
// has listed are counted: an event for any other id is dropped before it reaches the store, so a
// server cannot grow the read state with made-up channels. The seen-id set makes a message
// delivered twice (for example by a replacement socket after a forced reconnect) count once; it
// is bounded so a long session does not grow it without end.

import { isMentionSoundEnabled, playSound } from '../sound/sounds';

/** More seen ids than this drops the oldest `SEEN_IDS_DROPPED`. */
export const SEEN_IDS_LIMIT = 500;
export const SEEN_IDS_DROPPED = 250;

/** The fields of a "NEW_MESSAGE" event the counter reads; anything may be missing on the wire. */
export interface NewMessageLike {
  channelId?: unknown;
  senderId?: unknown;
  id?: unknown;
  mentionedPublicKeys?: unknown;
}

export interface UnreadContext {
  serverUrl: string;
  /** The channel on screen. */
  viewedChannelId: string | null;
  /** Whether the server's channel list holds the channel. */
  isListedChannel(channelId: string): boolean;
  myPublicKey: string;
  /** Seen keys, oldest first. */
  seen: readonly string[];
}

export type UnreadVerdict =
  | { count: false }
  | { count: true; channelId: string; mention: boolean; seen: readonly string[] };

/** Ids are unique per server only, so the key carries the server. */
export function seenKey(serverUrl: string, id: string | number): string {
  return `${serverUrl}\n${String(id)}`;
}

/** The seen keys with one more, trimmed to the bound. */
export function rememberSeen(seen: readonly string[], key: string): string[] {
  const next = [...seen, key];
  return next.length > SEEN_IDS_LIMIT ? next.slice(SEEN_IDS_DROPPED) : next;
}

export function isMention(event: NewMessageLike, myPublicKey: string): boolean {
  return Array.isArray(event.mentionedPublicKeys) && event.mentionedPublicKeys.includes(myPublicKey);
}

/** Whether a "NEW_MESSAGE" makes a channel unread, and the seen keys after it. */
export function judgeNewMessage(event: NewMessageLike, context: UnreadContext): UnreadVerdict {
  const { channelId, senderId, id } = event;
  if (typeof channelId !== 'string' || channelId === '') return { count: false };
  if (channelId === context.viewedChannelId) return { count: false };
  if (!context.isListedChannel(channelId)) return { count: false };
  if (senderId === context.myPublicKey) return { count: false };

  let seen = context.seen;
  if (typeof id === 'string' || typeof id === 'number') {
    const key = seenKey(context.serverUrl, id);
    if (seen.includes(key)) return { count: false };
    seen = rememberSeen(seen, key);
  }
  return { count: true, channelId, mention: isMention(event, context.myPublicKey), seen };
}

export interface UnreadCounterDeps {
  incrementUnread(serverUrl: string, channelId: string, mention: boolean): void;
  /** Plays the mention cue unless the user turned mention sounds off. */
  playMentionCue(): void;
}

export function playMentionCueIfEnabled(): void {
  if (isMentionSoundEnabled()) playSound('mention');
}

export interface UnreadCounter {
  handle(event: NewMessageLike, context: Omit<UnreadContext, 'seen'>): void;
}

/** The counter of one window: it owns the seen set and applies each verdict. */
export function createUnreadCounter(deps: UnreadCounterDeps): UnreadCounter {
  let seen: readonly string[] = [];
  return {
    handle(event, context) {
      const verdict = judgeNewMessage(event, { ...context, seen });
      if (!verdict.count) return;
      seen = verdict.seen;
      deps.incrementUnread(context.serverUrl, verdict.channelId, verdict.mention);
      if (verdict.mention) deps.playMentionCue();
    },
  };
}
