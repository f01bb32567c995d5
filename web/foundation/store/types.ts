// Records shared by every view of the web client. Field names match the store and, where a
// record crosses the network, the wire.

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

export interface ServerEntry {
  /** Random UUID. */
  id: string;
  /** Trimmed name the user typed. */
  name: string;
  /** Normalised server URL. */
  url: string;
  /** A join request awaits approval. */
  pending?: boolean;
  /** Removed by a moderator. */
  kicked?: boolean;
  /** True for the first server ever added. */
  pushEnabled?: boolean;
}

export interface Identity {
  /** URL-safe Base64 (no padding) of the raw Ed25519 public key; the user's id everywhere. */
  publicKey: string;
  username: string;
  /** Profile picture as a data URL. */
  pfp?: string | null;
  /** PKCS#8 Ed25519 private key; only present until handed to the host. */
  privateKeyBytes?: Uint8Array;
  /** Standard Base64 of the X25519 public key; "" while the identity has none. */
  encryptionPublicKey: string;
  /** X25519 secret key; only present until handed to the host. */
  encryptionPrivateKeyBytes?: Uint8Array;
  /** Saved servers in rail order. */
  servers: ServerEntry[];
  /** Bearer session token per server URL. */
  sessionTokens: Record<string, string>;
  /** Favourite GIFs, newest first, unique by id. */
  favGifs: GifItem[];
  /** Caret colour in message inputs; absent means the default. */
  caretColor?: string;
}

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

export interface DirectMessage {
  id: string | number;
  senderId: string;
  recipientId: string;
  /** The encrypted envelope on the wire; the plaintext once in the store. */
  content: string;
  /** ISO 8601. */
  timestamp: string;
  signature: string;
}

export interface Friend {
  publicKey: string;
  username: string;
  pfp: string | null;
  /** "" when unknown. */
  encryptionPublicKey: string;
  /** The server that carries the direct messages with this friend. */
  relayServerUrl: string;
  /** ISO 8601, as the server sends it. */
  since: string;
  safetyNumberVerified: boolean;
  /** Shared servers report different encryption keys for this friend. */
  crossServerKeyMismatch: boolean;
}

export interface IncomingFriendRequest {
  id: string;
  requesterId: string;
  requesterUsername: string;
  requesterPfp: string | null;
  /** "" when not sent. */
  requesterEncryptionPublicKey: string;
  createdAt: string;
  serverUrl: string;
}

export interface OutgoingFriendRequest {
  id: string;
  recipientId: string;
  recipientUsername: string;
  recipientPfp: string | null;
  recipientEncryptionPublicKey: string;
  createdAt: string;
  serverUrl: string;
}

export const PresenceStatus = {
  ONLINE: 'online',
  OFFLINE: 'offline',
  AWAY: 'away',
  DO_NOT_DISTURB: 'do_not_disturb',
  INVISIBLE: 'invisible',
} as const;
export type PresenceStatus = (typeof PresenceStatus)[keyof typeof PresenceStatus];

export interface MemberModerationState {
  voiceBanned: boolean;
  chatBanned: boolean;
  timedOut: boolean;
  serverMuted: boolean;
  serverDeafened: boolean;
  /** ISO 8601, or null when not timed out. */
  timeoutUntil: string | null;
}

export interface ServerMember extends MemberModerationState {
  /** "" when the server sends none. */
  publicKey: string;
  /** "Unknown" when the server sends none. */
  username: string;
  nickname: string | null;
  /** A loaded member starts online; live presence comes from the presence map. */
  status: PresenceStatus;
  avatarUrl?: string;
  /** Base role: "owner", "admin" or "member". */
  role: string;
  /** As the server sends it. */
  joinedAt?: string | number | null;
  customRoles: { id: string; name: string; color: string }[];
}

export type RoleDisplay = 'hoist' | 'cosmetic' | 'none';

export interface Role {
  id: string;
  name: string;
  /** "#5865f2" when the server sends none. */
  color: string;
  isBuiltIn: boolean;
  display: RoleDisplay;
}

/** Kept exactly as the server sends it. */
export interface Channel {
  id: string;
  name: string;
  type: 'text' | 'voice';
  description?: string;
  /** Id of its channel group, if any. */
  groupId?: string | null;
  /** Order within its group. */
  position: number;
}

export interface ChannelGroup {
  id: string;
  name: string;
  position: number;
}

export interface ChannelReadState {
  unread: boolean;
  mentionCount: number;
}

export interface KeyBinding {
  /** Ctrl, or Meta on keyboards that have it. */
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  /** The key's name as the browser reports it, e.g. "ArrowUp" or "d". */
  key: string;
}
