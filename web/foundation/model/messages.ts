// Channel messages as the store and the views hold them.

/** A GIF as the picker hands it over; only the id is relied on here. */
export type GifItem = { id: string; [k: string]: unknown };

/** A server's custom emoji; only name and url are relied on here. */
export type CustomEmoji = { name: string; url: string; [k: string]: unknown };

/** The server's embedded copy of a replied-to message; its full shape belongs to the content model. */
export type ReplyTarget = {
  id: number;
  senderId?: string;
  senderName?: string;
  content?: string;
  [k: string]: unknown;
};

export interface Reaction {
  /** A Unicode emoji or ":name:" of a custom emoji. */
  emoji: string;
  count: number;
  /** Public keys of the reactors, no duplicates. */
  users: string[];
}

export interface ChatMessage {
  /** Server id; an unconfirmed message uses its send time in milliseconds. */
  id: number;
  content: string;
  /** Channel id. */
  roomId: string;
  /** Sender's public key, or "SERVER" for a line written by the server itself. */
  senderId: string;
  senderName: string;
  /** ISO 8601. */
  timestamp: string;
  deletedAt?: string;
  editedAt?: string;
  /** In order of first use. */
  reactions?: Reaction[];
  /** Absent means "text". */
  type?: 'text' | 'gif';
  gifUrl?: string;
  gifFullUrl?: string;
  gifWidth?: number;
  gifHeight?: number;
  gifAltText?: string;
  replyToId?: number;
  replyTo?: ReplyTarget;
  /** Local only; absent means confirmed by the server. */
  status?: 'pending' | 'failed';
}

/** Key of a channel's entry in the message cache: "<serverUrl>::<channelId>". */
export function channelKey(serverUrl: string, channelId: string): string {
  return `${serverUrl}::${channelId}`;
}

export interface ChannelMessages {
  /** Oldest first. */
  messages: ChatMessage[];
  /** Milliseconds. */
  lastFetched: number;
  viewingHistory?: boolean;
  newMessagesWhileAway?: number;
}

export type ReactionAction = 'add' | 'remove';
