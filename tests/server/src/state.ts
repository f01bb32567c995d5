// Everything the test chat server remembers. One instance per server; POST /reset on the control
// port replaces it with a fresh one. Plain records and maps only, so that GET /state can dump it.

import { AdminRecords } from './adminRecords.ts';
import { ContentRecords } from './contentRecords.ts';
import { MediaStore } from './media.ts';
import type { VoiceMediaConfig } from './voice.ts';

export type BaseRole = 'owner' | 'admin' | 'member';
export type JoinPolicy = 'open' | 'approval';

export const PRESENCE_STATUSES = ['online', 'away', 'do_not_disturb', 'invisible', 'offline'] as const;
export type PresenceStatus = (typeof PRESENCE_STATUSES)[number];

/** Every permission identifier the client knows, in the order it lists them. */
export const ALL_PERMISSIONS = [
  'kick_members',
  'ban_members',
  'create_channel',
  'delete_channel',
  'rename_channel',
  'manage_channel_groups',
  'delete_any_message',
  'manage_roles',
  'manage_emojis',
  'manage_server',
  'view_join_requests',
  'approve_members',
  'update_server',
  'moderate_voice',
  'moderate_chat',
  'moderate_timeout',
  'view_audit_log',
  'access_log_browser',
] as const;

// Admins moderate and arrange but do not run the server itself; plain members hold nothing.
const ADMIN_PERMISSIONS: readonly string[] = ALL_PERMISSIONS.filter(
  (id) => id !== 'manage_server' && id !== 'update_server' && id !== 'manage_roles',
);

/** Position of each base role in the role order (Owner first), sent as highestRolePosition. */
export const BASE_ROLE_POSITION: Record<BaseRole, number> = { owner: 0, admin: 1, member: 2 };

export interface UserRecord {
  publicKey: string;
  username: string;
  pfp: string | null;
  encryptionPublicKey: string | null;
}

export interface CustomRoleRef {
  id: string;
  name: string;
  color: string;
}

export interface MemberRecord {
  publicKey: string;
  role: BaseRole;
  joinedAt: string;
  nickname: string | null;
  customRoles: CustomRoleRef[];
  voiceBanned: boolean;
  chatBanned: boolean;
  timedOut: boolean;
  timeoutUntil: string | null;
  serverMuted: boolean;
  serverDeafened: boolean;
  /** Overrides the base role's permission list when set (seeded by tests). */
  permissions: string[] | null;
}

export interface PendingRecord {
  publicKey: string;
  /** Seconds since the epoch, as the join-request list reports it. */
  requestedAt: number;
}

export interface BanRecord {
  publicKey: string;
  reason: string | null;
  bannedAt: string;
  /** ISO end of a timed ban; absent or null for a permanent one. */
  expiresAt?: string | null;
}

/** A server role as GET /roles lists it. "Owner" and "Member" are the fixed built-in ones. */
export interface RoleRecord {
  id: string;
  name: string;
  color: string;
  isBuiltIn: boolean;
  display: 'hoist' | 'cosmetic' | 'none';
  permissions: string[];
}

export function defaultRoles(): RoleRecord[] {
  return [
    { id: 'owner', name: 'Owner', color: '#e53e3e', isBuiltIn: true, display: 'none', permissions: [...ALL_PERMISSIONS] },
    { id: 'member', name: 'Member', color: '#68d391', isBuiltIn: true, display: 'none', permissions: [] },
  ];
}

export interface Channel {
  id: string;
  name: string;
  type: 'text' | 'voice';
  description?: string;
  groupId?: string;
  position: number;
}

export interface ChannelGroup {
  id: string;
  name: string;
  position: number;
}

export interface Friendship {
  a: string;
  b: string;
  since: string;
}

export interface FriendRequest {
  id: number;
  requesterId: string;
  recipientId: string;
  createdAt: string;
}

export interface Block {
  blocker: string;
  blocked: string;
  blockedAt: string;
}

export interface DirectMessage {
  id: number;
  senderId: string;
  recipientId: string;
  content: string;
  timestamp: string;
  signature: string;
}

export interface Reaction {
  emoji: string;
  count: number;
  users: string[];
}

/** The GIF of a "gif" channel message, as the client sends and reads it. */
export interface GifFields {
  gifUrl: string;
  gifFullUrl: string;
  gifWidth: number;
  gifHeight: number;
  gifAltText: string;
}

/** A channel message as the server keeps it; `messageView` (messages.ts) makes the answer. */
export interface StoredMessage {
  id: number;
  roomId: string;
  senderId: string;
  senderName: string;
  content: string;
  timestamp: string;
  type: 'text' | 'gif';
  gif: GifFields | null;
  replyToId: number | null;
  reactions: Reaction[];
  deletedAt: string | null;
  editedAt: string | null;
  /** The sender's temporary id (null for seeded messages). */
  tempId: number | null;
  /** The signature as posted (null for seeded messages, which are not verified). */
  signature: string | null;
}

/** One accepted POST /messages, kept in order for tests (GET /messages-log on the control port). */
export interface MessageLogEntry {
  id: number;
  roomId: string;
  senderId: string;
  content: string;
  tempId: number | null;
  timestamp: string;
}

export interface PushSubscription {
  publicKey: string;
  endpoint: string;
  serverUrl: string | null;
  p256dh: string | null;
  auth: string | null;
  registeredAt: string;
}

export interface VoiceChannelState {
  participants: string[];
  mutedIdentities: string[];
  deafenedIdentities: string[];
}

export interface Emoji {
  id: string;
  name: string;
  url: string;
}

export interface ReadMark {
  unread: boolean;
  mentionCount: number;
}

export interface SessionToken {
  token: string;
  publicKey: string;
  issuedAt: string;
  revoked: boolean;
}

export interface Challenge {
  text: string;
  publicKey: string;
  expiresAt: number;
}

export interface RateLimit {
  /** Requests allowed per window; 0 refuses every request. */
  max: number;
  windowMs: number;
}

export interface Settings {
  /** How far a join timestamp may be from the server clock; null accepts any time. */
  joinMaxSkewMs: number | null;
  challengeTtlMs: number;
  maxPfpChars: number;
  maxDmChars: number;
  dmHistoryPageSize: number;
  /** Longest channel message accepted (UTF-16 code units). */
  maxMessageChars: number;
  /** Rows of a newest, "since" or "before" page of GET /chat-history. */
  chatHistoryPageSize: number;
  /** Rows on each side of the message in an "around" page. */
  chatHistoryAroundSize: number;
  /** "since" and "before" include a message whose time equals the cursor (to test boundary duplicates). */
  chatHistoryInclusive: boolean;
  /** "client": a message keeps the timestamp it was signed with; "server": the server clock's time. */
  messageTimestamps: 'client' | 'server';
  /** Send NEW_MESSAGE before the POST /messages answer instead of after it. */
  echoBeforeAnswer: boolean;
  /** Pause between the POST /messages answer and the NEW_MESSAGE broadcast (either order). */
  echoGapMs: number;
  joinRateLimit: RateLimit | null;
  /** Send PRESENCE_SNAPSHOT on open and STATUS_CHANGED when a user comes and goes. */
  presenceEvents: boolean;
}

export function defaultSettings(): Settings {
  return {
    joinMaxSkewMs: 10 * 60_000,
    challengeTtlMs: 5 * 60_000,
    maxPfpChars: 8 * 1024 * 1024,
    maxDmChars: 64 * 1024,
    dmHistoryPageSize: 50,
    maxMessageChars: 4000,
    chatHistoryPageSize: 100,
    chatHistoryAroundSize: 50,
    chatHistoryInclusive: false,
    messageTimestamps: 'client',
    echoBeforeAnswer: false,
    echoGapMs: 0,
    joinRateLimit: null,
    presenceEvents: true,
  };
}

/** Kinds of record that get increasing numeric ids. */
export type IdKind = 'friendRequest' | 'directMessage' | 'message';

export class ServerState {
  name: string;
  gifEnabled = true;
  showDeletedMessages = false;
  joinPolicy: JoinPolicy = 'open';
  /** Token that claims ownership while no member is the owner; null once claimed. */
  ownerToken: string | null;
  settings: Settings = defaultSettings();

  users = new Map<string, UserRecord>();
  members = new Map<string, MemberRecord>();
  pending = new Map<string, PendingRecord>();
  denied = new Set<string>();
  bans = new Map<string, BanRecord>();
  roles: RoleRecord[] = defaultRoles();

  tokens = new Map<string, SessionToken>();
  challenges: Challenge[] = [];
  joinAttempts = new Map<string, number[]>();

  channels: Channel[] = [];
  groups: ChannelGroup[] = [];
  readState = new Map<string, Map<string, ReadMark>>();
  voice = new Map<string, VoiceChannelState>();
  /** The media server behind the voice tokens; null until a test sets one. */
  voiceMedia: VoiceMediaConfig | null = null;
  /** The room identity of each user's last voice token (public key → identity). */
  voiceIdentities = new Map<string, string>();
  emojiVersion = 1;
  emojis: Emoji[] = [];

  /** Current presence per public key; absent means offline. */
  presence = new Map<string, PresenceStatus>();
  /** The status a user chose with SET_STATUS, restored when they connect again. */
  chosenStatus = new Map<string, PresenceStatus>();

  friendships: Friendship[] = [];
  friendRequests: FriendRequest[] = [];
  blocks: Block[] = [];
  directMessages: DirectMessage[] = [];
  /** reader -> peer -> number of unread direct messages from that peer. */
  dmUnread = new Map<string, Map<string, number>>();
  pushSubscriptions: PushSubscription[] = [];

  /** Channel messages in the order they were stored. */
  messages: StoredMessage[] = [];
  messagesById = new Map<number, StoredMessage>();
  messageLog: MessageLogEntry[] = [];

  /** Upload-store files and the link-preview stand-ins' switches. */
  media = new MediaStore();
  /** Settings history, audit log and the administration's own settings. */
  admin = new AdminRecords();
  /** Deleted channels and groups, and the emoji uploads as received. */
  content = new ContentRecords();

  private nextIds: Record<IdKind, number> = { friendRequest: 1, directMessage: 1, message: 1 };

  constructor(name: string, ownerToken: string | null) {
    this.name = name;
    this.ownerToken = ownerToken;
  }

  nextId(kind: IdKind): number {
    const id = this.nextIds[kind];
    this.nextIds[kind] = id + 1;
    return id;
  }

  // --- users and members --------------------------------------------------------------------

  upsertUser(publicKey: string, fields: Partial<Omit<UserRecord, 'publicKey'>>): UserRecord {
    const existing = this.users.get(publicKey);
    const user: UserRecord = {
      publicKey,
      username: fields.username ?? existing?.username ?? 'Unknown',
      pfp: fields.pfp !== undefined ? fields.pfp : (existing?.pfp ?? null),
      encryptionPublicKey:
        fields.encryptionPublicKey !== undefined ? fields.encryptionPublicKey : (existing?.encryptionPublicKey ?? null),
    };
    this.users.set(publicKey, user);
    return user;
  }

  addMember(publicKey: string, role: BaseRole, joinedAt: string, extra: Partial<MemberRecord> = {}): MemberRecord {
    const member: MemberRecord = {
      publicKey,
      role,
      joinedAt,
      nickname: null,
      customRoles: [],
      voiceBanned: false,
      chatBanned: false,
      timedOut: false,
      timeoutUntil: null,
      serverMuted: false,
      serverDeafened: false,
      permissions: null,
      ...extra,
    };
    this.members.set(publicKey, member);
    this.pending.delete(publicKey);
    return member;
  }

  get ownerKey(): string | null {
    for (const member of this.members.values()) if (member.role === 'owner') return member.publicKey;
    return null;
  }

  permissionsOf(publicKey: string): string[] {
    const member = this.members.get(publicKey);
    if (!member) return [];
    if (member.role === 'owner') return [...ALL_PERMISSIONS];
    if (member.permissions) return [...member.permissions];
    return member.role === 'admin' ? [...ADMIN_PERMISSIONS] : [];
  }

  /** The record the member list and MEMBER_JOINED carry. */
  memberView(member: MemberRecord) {
    const user = this.users.get(member.publicKey);
    return {
      publicKey: member.publicKey,
      username: user?.username ?? 'Unknown',
      pfp: user?.pfp ?? null,
      role: member.role,
      joinedAt: member.joinedAt,
      nickname: member.nickname,
      customRoles: member.customRoles,
      voiceBanned: member.voiceBanned,
      chatBanned: member.chatBanned,
      timedOut: member.timedOut,
      timeoutUntil: member.timeoutUntil,
      serverMuted: member.serverMuted,
      serverDeafened: member.serverDeafened,
    };
  }

  presenceOf(publicKey: string): PresenceStatus {
    return this.presence.get(publicKey) ?? 'offline';
  }

  // --- friends ------------------------------------------------------------------------------

  friendship(x: string, y: string): Friendship | undefined {
    return this.friendships.find((f) => (f.a === x && f.b === y) || (f.a === y && f.b === x));
  }

  friendsOf(publicKey: string): { publicKey: string; since: string }[] {
    const result: { publicKey: string; since: string }[] = [];
    for (const f of this.friendships) {
      if (f.a === publicKey) result.push({ publicKey: f.b, since: f.since });
      else if (f.b === publicKey) result.push({ publicKey: f.a, since: f.since });
    }
    return result;
  }

  removeFriendship(x: string, y: string): boolean {
    const before = this.friendships.length;
    this.friendships = this.friendships.filter((f) => !((f.a === x && f.b === y) || (f.a === y && f.b === x)));
    return this.friendships.length !== before;
  }

  blocked(blocker: string, blocked: string): boolean {
    return this.blocks.some((b) => b.blocker === blocker && b.blocked === blocked);
  }

  blockedEitherWay(x: string, y: string): boolean {
    return this.blocked(x, y) || this.blocked(y, x);
  }

  removeRequestsBetween(x: string, y: string): void {
    this.friendRequests = this.friendRequests.filter(
      (r) => !((r.requesterId === x && r.recipientId === y) || (r.requesterId === y && r.recipientId === x)),
    );
  }

  // --- direct messages ----------------------------------------------------------------------

  addDmUnread(reader: string, peer: string, by: number): void {
    let peers = this.dmUnread.get(reader);
    if (!peers) this.dmUnread.set(reader, (peers = new Map()));
    peers.set(peer, Math.max(0, (peers.get(peer) ?? 0) + by));
  }

  // --- channel messages ---------------------------------------------------------------------

  addMessage(message: StoredMessage): StoredMessage {
    this.messages.push(message);
    this.messagesById.set(message.id, message);
    return message;
  }

  /** Whether a member may write in channels now (not chat-banned, no running timeout). */
  maySendMessages(publicKey: string, nowMs: number): boolean {
    const member = this.members.get(publicKey);
    if (!member || member.chatBanned) return false;
    if (member.timedOut) {
      const until = member.timeoutUntil === null ? NaN : Date.parse(member.timeoutUntil);
      // A timeout without a readable end lasts until it is lifted.
      if (!Number.isFinite(until) || until > nowMs) return false;
    }
    return true;
  }

  // --- dump ---------------------------------------------------------------------------------

  dump() {
    const nested = <T>(map: Map<string, Map<string, T>>) =>
      Object.fromEntries([...map].map(([key, inner]) => [key, Object.fromEntries(inner)]));
    return {
      name: this.name,
      gifEnabled: this.gifEnabled,
      showDeletedMessages: this.showDeletedMessages,
      joinPolicy: this.joinPolicy,
      owner: this.ownerKey,
      ownerToken: this.ownerToken,
      settings: this.settings,
      users: [...this.users.values()],
      members: [...this.members.values()],
      pending: [...this.pending.values()],
      denied: [...this.denied],
      bans: [...this.bans.values()],
      tokens: [...this.tokens.values()],
      pendingChallenges: this.challenges.length,
      channels: this.channels,
      groups: this.groups,
      roles: this.roles,
      readState: nested(this.readState),
      voiceState: Object.fromEntries(this.voice),
      emojiVersion: this.emojiVersion,
      emojis: this.emojis,
      presence: Object.fromEntries(this.presence),
      chosenStatus: Object.fromEntries(this.chosenStatus),
      friendships: this.friendships,
      friendRequests: this.friendRequests,
      blocks: this.blocks,
      directMessages: this.directMessages,
      dmUnread: nested(this.dmUnread),
      pushSubscriptions: this.pushSubscriptions,
      messages: this.messages,
      messageLog: this.messageLog,
      media: this.media.dump(),
      content: this.content.dump(),
    };
  }
}
