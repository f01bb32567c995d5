import { create } from 'zustand';
import * as v from 'valibot';
import { checkRecord, keepFitting } from '../schemas/boundary';
import { directMessageSchema } from '../schemas/directMessages';
import { storedCollapsedGroupsSchema, storedEmojiSetsSchema } from '../schemas/serverState';
import { hydrateCache, readCacheSync, readJsonCacheSync, writeCache } from './cache';
import { DEFAULT_KEYBINDINGS, type KeyBindingMap } from './keyBindings';
import { boundedReadState, firstEntries, firstItems, setBounded, STORE_LIMITS } from './limits';
import { seedPresences as mergePresenceSeed, type PresenceMap } from './presence';
import {
  DEFAULT_MOTION_PREFERENCE,
  type MotionPreference,
} from '../motion/motionConstants';
import type {
  Channel,
  ChannelGroup,
  ChannelReadState,
  ChatMessage,
  CustomEmoji,
  DirectMessage,
  Friend,
  IncomingFriendRequest,
  MemberModerationState,
  OutgoingFriendRequest,
  PresenceStatus,
  Reaction,
  Role,
  RoleDisplay,
  ServerEntry,
  ServerMember,
} from './types';

/** Local-storage keys owned by this store. */
export const PERSISTED_KEYS = {
  activeServerUrl: 'active-server-url',
  micEnabled: 'voice-mic-enabled',
  deafened: 'voice-deafened',
  appFont: 'app-font',
  sendOnEnter: 'send-on-enter',
  motionPreference: 'motion-preference',
  keyBindings: 'key-bindings',
  collapsedGroupIds: 'collapsed-group-ids',
  emojiCache: 'emoji-cache',
  friendsCache: 'friends-cache',
  /** Followed by the friend's public key. */
  dmHistoryPrefix: 'dm-history:',
} as const;

/** How many messages of one conversation survive a restart. */
const DM_HISTORY_LIMIT = 50;

const DEFAULT_APP_FONT = 'inter';

export interface VoiceMuteState {
  muted: string[];
  deafened: string[];
}

export interface ServerCache {
  channels: Channel[];
  channelGroups: ChannelGroup[];
  /** Channel id -> names under which the participants joined the voice room. */
  voiceParticipants: Record<string, string[]>;
  voiceMuteState: Record<string, VoiceMuteState>;
  gifEnabled: boolean;
  showDeletedMessages: boolean;
}

export interface ChannelMessages {
  /** Oldest first. */
  messages: ChatMessage[];
  /** Milliseconds. */
  lastFetched: number;
  viewingHistory?: boolean;
  newMessagesWhileAway?: number;
}

export interface VoiceConnection {
  serverUrl: string;
  channelId: string;
}

export interface CustomEmojiSet {
  version: string;
  list: CustomEmoji[];
}

export interface ServerUpdateStatus {
  updating: boolean;
  doneVersion: string | null;
}

export interface DmConversation {
  /** Plaintext content, oldest first. */
  messages: DirectMessage[];
  lastFetched: number;
}

export type ReactionAction = 'add' | 'remove';

export interface AppState {
  // Navigation
  activeServerUrl: string | null;
  activeDmFriendPublicKey: string | null;
  setActiveServerUrl: (url: string | null) => void;
  setActiveServer: (entry: ServerEntry) => void;
  setActiveDmFriendPublicKey: (key: string | null) => void;

  // Per-server data
  cache: Record<string, ServerCache>;
  setChannels: (serverUrl: string, channels: Channel[]) => void;
  setChannelGroups: (serverUrl: string, groups: ChannelGroup[]) => void;
  setGifEnabled: (serverUrl: string, flag: boolean) => void;
  setShowDeletedMessages: (serverUrl: string, flag: boolean) => void;
  setVoiceParticipants: (serverUrl: string, channelId: string, names: string[]) => void;
  setVoiceMuteState: (
    serverUrl: string,
    channelId: string,
    muted: string[],
    deafened: string[],
  ) => void;

  // Channel messages, keyed by channelKey(serverUrl, channelId)
  messageCache: Record<string, ChannelMessages>;
  initChannel: (key: string) => void;
  setChannelMessages: (key: string, messages: ChatMessage[]) => void;
  replaceChannelMessages: (key: string, messages: ChatMessage[]) => void;
  appendMessage: (key: string, message: ChatMessage) => void;
  updateMessage: (key: string, id: number, message: ChatMessage) => void;
  patchMessage: (key: string, id: number, partial: Partial<ChatMessage>) => void;
  updateMessageReaction: (
    key: string,
    messageId: number,
    emoji: string,
    userKey: string,
    action: ReactionAction,
  ) => void;
  setViewingHistory: (key: string, flag: boolean) => void;
  incrementNewMessagesWhileAway: (key: string) => void;

  // Members and presence
  members: Record<string, ServerMember[]>;
  setMembers: (serverUrl: string, list: ServerMember[]) => void;
  appendMember: (serverUrl: string, member: ServerMember) => void;
  setMemberCustomRoles: (
    serverUrl: string,
    key: string,
    customRoles: ServerMember['customRoles'],
  ) => void;
  setMemberNickname: (serverUrl: string, key: string, nickname: string | null) => void;
  patchMemberModeration: (
    serverUrl: string,
    key: string,
    partial: Partial<MemberModerationState>,
  ) => void;
  presences: PresenceMap;
  setPresence: (key: string, status: PresenceStatus) => void;
  setPresences: (map: PresenceMap) => void;
  seedPresences: (seed: PresenceMap, seedTime: number) => void;
  profileVersions: Record<string, number>;
  bumpProfileVersion: (key: string) => void;

  // Voice
  voiceConnection: VoiceConnection | null;
  setVoiceConnection: (connection: VoiceConnection | null) => void;
  micDeviceId: string | null;
  setMicDeviceId: (id: string | null) => void;
  micEnabled: boolean;
  setMicEnabled: (flag: boolean) => void;
  deafened: boolean;
  setDeafened: (flag: boolean) => void;

  // Settings
  appFont: string;
  setAppFont: (key: string) => void;
  sendOnEnter: boolean;
  setSendOnEnter: (flag: boolean) => void;
  motionPreference: MotionPreference;
  setMotionPreference: (preference: MotionPreference) => void;
  keyBindings: KeyBindingMap;
  setKeyBindings: (map: KeyBindingMap) => void;
  collapsedGroupIds: Record<string, string[]>;
  toggleGroupCollapsed: (serverUrl: string, groupId: string) => void;
  bottomPanelHeight: number;
  setBottomPanelHeight: (px: number) => void;

  // Server-side state kept per server
  customEmojis: Record<string, CustomEmojiSet>;
  setCustomEmojis: (serverUrl: string, version: string, list: CustomEmoji[]) => void;
  myPermissions: Record<string, string[]>;
  setMyPermissions: (serverUrl: string, list: string[]) => void;
  myRole: Record<string, string>;
  setMyRole: (serverUrl: string, role: string) => void;
  roles: Record<string, Role[]>;
  setRoles: (serverUrl: string, list: Role[]) => void;
  readState: Record<string, Record<string, ChannelReadState>>;
  setReadState: (serverUrl: string, map: Record<string, ChannelReadState>) => void;
  markChannelRead: (serverUrl: string, channelId: string) => void;
  incrementUnread: (serverUrl: string, channelId: string, isMention: boolean) => void;
  serverUpdateStatus: Record<string, ServerUpdateStatus>;
  setServerUpdateStatus: (serverUrl: string, status: ServerUpdateStatus) => void;
  /** Keys are "<endpoint>|<serverUrl>". */
  pushRegisteredPairs: Record<string, boolean>;
  setPushRegistered: (endpoint: string, serverUrl: string) => void;

  // Friends and direct messages
  friends: Friend[];
  setFriends: (list: Friend[]) => void;
  addFriend: (friend: Friend) => void;
  removeFriend: (key: string) => void;
  markFriendVerified: (key: string) => void;
  incomingFriendRequests: Record<string, IncomingFriendRequest[]>;
  setIncomingFriendRequests: (serverUrl: string, list: IncomingFriendRequest[]) => void;
  addIncomingFriendRequest: (serverUrl: string, request: IncomingFriendRequest) => void;
  removeIncomingFriendRequest: (serverUrl: string, id: string) => void;
  outgoingFriendRequests: Record<string, OutgoingFriendRequest[]>;
  setOutgoingFriendRequests: (serverUrl: string, list: OutgoingFriendRequest[]) => void;
  addOutgoingFriendRequest: (serverUrl: string, request: OutgoingFriendRequest) => void;
  dmCache: Record<string, DmConversation>;
  setDirectMessages: (friendKey: string, list: DirectMessage[]) => void;
  appendDirectMessage: (friendKey: string, message: DirectMessage) => void;
  dmUnread: Record<string, number>;
  setDmUnreadCount: (friendKey: string, n: number) => void;
  incrementDmUnread: (friendKey: string) => void;
  markDmRead: (friendKey: string) => void;
}

export function normalizeRoleDisplay(value: unknown): RoleDisplay {
  return value === 'hoist' || value === 'cosmetic' ? value : 'none';
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** JSON text parsed as a map; anything that does not parse to one gives the fallback. */
function readJsonMap<T extends object>(key: string, fallback: T): T {
  const value = readJsonCacheSync<unknown>(key, fallback);
  return isPlainObject(value) ? (value as T) : fallback;
}

/**
 * A stored copy of server data, checked as the server's answers are. A copy with entries that
 * fail is rewritten without them, so it cannot come back at every start; a copy that is not
 * readable at all gives the fallback.
 */
function readCheckedCopy<S extends v.GenericSchema>(key: string, schema: S, fallback: v.InferOutput<S>): v.InferOutput<S> {
  const text = readCacheSync(key);
  if (text === null) return fallback;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return fallback;
  }
  const checked = checkRecord(schema, value, `the stored ${key}`);
  if (checked === null) return fallback;
  const rewritten = JSON.stringify(checked);
  if (rewritten !== text) writeCache(key, rewritten);
  return checked;
}

function readJsonList<T>(key: string): T[] {
  const value = readJsonCacheSync<unknown>(key, []);
  return Array.isArray(value) ? (value as T[]) : [];
}

/** The stored friends; an entry without a public key (written by an older build) is dropped. */
function readFriendsCache(): Friend[] {
  return readJsonList<unknown>(PERSISTED_KEYS.friendsCache).filter(
    (entry): entry is Friend =>
      isPlainObject(entry) && typeof entry.publicKey === 'string' && entry.publicKey !== '',
  );
}

function readMotionPreference(): MotionPreference {
  const text = readCacheSync(PERSISTED_KEYS.motionPreference);
  return text === 'smooth' || text === 'snappy' ? text : DEFAULT_MOTION_PREFERENCE;
}

function dmHistoryKey(friendKey: string): string {
  return PERSISTED_KEYS.dmHistoryPrefix + friendKey;
}

function writeDmHistory(friendKey: string, messages: DirectMessage[]): void {
  writeCache(dmHistoryKey(friendKey), JSON.stringify(messages.slice(-DM_HISTORY_LIMIT)));
}

function writeFriends(list: Friend[]): void {
  writeCache(PERSISTED_KEYS.friendsCache, JSON.stringify(list));
}

/** The persisted history of one conversation, shown before the relay answers. */
export async function loadCachedDirectMessages(friendKey: string): Promise<DirectMessage[]> {
  const text = await hydrateCache(dmHistoryKey(friendKey));
  if (text === null || text === '') return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    value = null;
  }
  // Checked as the relay's answers are; a copy with messages that fail is rewritten without them.
  const kept = keepFitting(directMessageSchema, value, 'the stored direct messages') ?? [];
  if (!Array.isArray(value) || kept.length !== value.length) writeCache(dmHistoryKey(friendKey), JSON.stringify(kept));
  return kept;
}

function emptyServerCache(): ServerCache {
  return {
    channels: [],
    channelGroups: [],
    voiceParticipants: {},
    voiceMuteState: {},
    gifEnabled: false,
    showDeletedMessages: false,
  };
}

const MODERATION_FIELDS = [
  'voiceBanned',
  'chatBanned',
  'timedOut',
  'serverMuted',
  'serverDeafened',
  'timeoutUntil',
] as const satisfies readonly (keyof MemberModerationState)[];

/** The per-server request lists with `request` last in its server's list, replacing one of the same id. */
function withRequestAdded<T extends { id: string }>(
  lists: Record<string, T[]>,
  serverUrl: string,
  request: T,
): Record<string, T[]> {
  // A server that announces requests without end loses its oldest ones, never the window.
  const list = [...(lists[serverUrl] ?? []).filter((r) => r.id !== request.id), request];
  return { ...lists, [serverUrl]: list.slice(-STORE_LIMITS.friendRequestsPerServer) };
}

/** Replaces one reaction list per the add/remove rules; undefined when nothing changes. */
function applyReaction(
  reactions: Reaction[],
  emoji: string,
  userKey: string,
  action: ReactionAction,
): Reaction[] | undefined {
  const index = reactions.findIndex((r) => r.emoji === emoji);
  const existing = index >= 0 ? reactions[index] : undefined;
  if (action === 'add') {
    if (!existing) {
      if (reactions.length >= STORE_LIMITS.reactionsPerMessage) return undefined;
      return [...reactions, { emoji, count: 1, users: [userKey] }];
    }
    if (existing.users.includes(userKey)) return undefined;
    const next = reactions.slice();
    next[index] = { ...existing, count: existing.count + 1, users: [...existing.users, userKey] };
    return next;
  }
  if (!existing || !existing.users.includes(userKey)) return undefined;
  const next = reactions.slice();
  next[index] = {
    ...existing,
    count: existing.count - 1,
    users: existing.users.filter((u) => u !== userKey),
  };
  return next.filter((r) => r.count > 0);
}

export function createAppStore() {
  // Presence update times live outside the state: they only steer seeding and must never wake
  // a subscriber.
  let presenceSetTimes = new Map<string, number>();
  let presenceBulkTime = 0;

  return create<AppState>()((set) => {
    const withServerCache = (
      s: AppState,
      serverUrl: string,
      patch: (entry: ServerCache) => Partial<ServerCache>,
    ): Partial<AppState> => {
      const entry = s.cache[serverUrl] ?? emptyServerCache();
      return { cache: { ...s.cache, [serverUrl]: { ...entry, ...patch(entry) } } };
    };

    /** `fn` returns the next entry, or undefined for "nothing to do". */
    const withChannel = (
      s: AppState,
      key: string,
      fn: (entry: ChannelMessages | undefined) => ChannelMessages | undefined,
    ): AppState | Partial<AppState> => {
      const next = fn(s.messageCache[key]);
      return next === undefined ? s : { messageCache: { ...s.messageCache, [key]: next } };
    };

    const withMessage = (
      s: AppState,
      key: string,
      id: number,
      fn: (message: ChatMessage) => ChatMessage | undefined,
    ): AppState | Partial<AppState> =>
      withChannel(s, key, (entry) => {
        if (!entry) return undefined;
        // Live events mostly touch recent messages, so the search starts at the newest end.
        const index = entry.messages.findLastIndex((m) => m.id === id);
        if (index < 0) return undefined;
        const replacement = fn(entry.messages[index]!);
        if (replacement === undefined) return undefined;
        const messages = entry.messages.slice();
        messages[index] = replacement;
        return { ...entry, messages };
      });

    const withMember = (
      s: AppState,
      serverUrl: string,
      key: string,
      fn: (member: ServerMember) => ServerMember,
    ): AppState | Partial<AppState> => {
      const list = s.members[serverUrl];
      const index = list ? list.findIndex((m) => m.publicKey === key) : -1;
      if (!list || index < 0) return s;
      const next = list.slice();
      next[index] = fn(list[index]!);
      return { members: { ...s.members, [serverUrl]: next } };
    };

    /** Persists the friend list; an unchanged list keeps the state as it is. */
    const withFriends = (s: AppState, list: Friend[]): AppState | Partial<AppState> => {
      writeFriends(list);
      const unchanged = list.length === s.friends.length && list.every((f, i) => f === s.friends[i]);
      return unchanged ? s : { friends: list };
    };

    const readEntry = (s: AppState, serverUrl: string, channelId: string): ChannelReadState =>
      s.readState[serverUrl]?.[channelId] ?? { unread: false, mentionCount: 0 };

    const withReadEntry = (
      s: AppState,
      serverUrl: string,
      channelId: string,
      entry: ChannelReadState,
    ): AppState | Partial<AppState> => {
      const held = s.readState[serverUrl] ?? {};
      const next = setBounded(held, channelId, entry, STORE_LIMITS.channelsPerServer);
      return next === held ? s : { readState: { ...s.readState, [serverUrl]: next } };
    };

    const storedActiveServer = readCacheSync(PERSISTED_KEYS.activeServerUrl);

    return {
      // Navigation
      activeServerUrl: storedActiveServer ? storedActiveServer : null,
      activeDmFriendPublicKey: null,
      setActiveServerUrl: (url) =>
        set(() => {
          writeCache(PERSISTED_KEYS.activeServerUrl, url ?? '');
          return { activeServerUrl: url };
        }),
      setActiveServer: (entry) =>
        set(() => {
          writeCache(PERSISTED_KEYS.activeServerUrl, entry.url);
          return { activeServerUrl: entry.url };
        }),
      setActiveDmFriendPublicKey: (key) => set(() => ({ activeDmFriendPublicKey: key })),

      // Per-server data
      cache: {},
      setChannels: (serverUrl, channels) =>
        set((s) =>
          withServerCache(s, serverUrl, () => ({ channels: firstItems(channels, STORE_LIMITS.channelsPerServer) })),
        ),
      setChannelGroups: (serverUrl, groups) =>
        set((s) =>
          withServerCache(s, serverUrl, () => ({
            channelGroups: firstItems(groups, STORE_LIMITS.channelGroupsPerServer),
          })),
        ),
      setGifEnabled: (serverUrl, flag) =>
        set((s) => withServerCache(s, serverUrl, () => ({ gifEnabled: flag }))),
      setShowDeletedMessages: (serverUrl, flag) =>
        set((s) => withServerCache(s, serverUrl, () => ({ showDeletedMessages: flag }))),
      setVoiceParticipants: (serverUrl, channelId, names) =>
        set((s) =>
          withServerCache(s, serverUrl, (entry) => ({
            voiceParticipants: setBounded(
              entry.voiceParticipants,
              channelId,
              names.slice(0, STORE_LIMITS.namesPerVoiceRoom).sort((a, b) => a.localeCompare(b)),
              STORE_LIMITS.voiceRoomsPerServer,
            ),
          })),
        ),
      setVoiceMuteState: (serverUrl, channelId, muted, deafened) =>
        set((s) =>
          withServerCache(s, serverUrl, (entry) => ({
            voiceMuteState: setBounded(
              entry.voiceMuteState,
              channelId,
              {
                muted: firstItems(muted, STORE_LIMITS.namesPerVoiceRoom),
                deafened: firstItems(deafened, STORE_LIMITS.namesPerVoiceRoom),
              },
              STORE_LIMITS.voiceRoomsPerServer,
            ),
          })),
        ),

      // Channel messages
      messageCache: {},
      initChannel: (key) =>
        set((s) =>
          withChannel(s, key, (entry) => (entry ? undefined : { messages: [], lastFetched: 0 })),
        ),
      setChannelMessages: (key, messages) =>
        set((s) => withChannel(s, key, () => ({ messages, lastFetched: Date.now() }))),
      replaceChannelMessages: (key, messages) =>
        set((s) =>
          withChannel(s, key, (entry) => ({
            ...entry,
            messages,
            lastFetched: entry?.lastFetched ?? Date.now(),
          })),
        ),
      appendMessage: (key, message) =>
        set((s) =>
          withChannel(s, key, (entry) => ({
            messages: [...(entry?.messages ?? []), message],
            lastFetched: entry?.lastFetched ?? Date.now(),
          })),
        ),
      updateMessage: (key, id, message) => set((s) => withMessage(s, key, id, () => message)),
      patchMessage: (key, id, partial) =>
        set((s) => withMessage(s, key, id, (m) => ({ ...m, ...partial }))),
      updateMessageReaction: (key, messageId, emoji, userKey, action) =>
        set((s) =>
          withMessage(s, key, messageId, (m) => {
            const reactions = applyReaction(m.reactions ?? [], emoji, userKey, action);
            return reactions === undefined ? undefined : { ...m, reactions };
          }),
        ),
      setViewingHistory: (key, flag) =>
        set((s) =>
          withChannel(s, key, (entry) => {
            const base = entry ?? { messages: [], lastFetched: Date.now() };
            return {
              ...base,
              viewingHistory: flag,
              newMessagesWhileAway: flag ? (base.newMessagesWhileAway ?? 0) : 0,
            };
          }),
        ),
      incrementNewMessagesWhileAway: (key) =>
        set((s) =>
          withChannel(s, key, (entry) =>
            entry
              ? { ...entry, newMessagesWhileAway: (entry.newMessagesWhileAway ?? 0) + 1 }
              : undefined,
          ),
        ),

      // Members and presence
      members: {},
      setMembers: (serverUrl, list) =>
        set((s) => ({
          members: { ...s.members, [serverUrl]: firstItems(list, STORE_LIMITS.membersPerServer) },
        })),
      appendMember: (serverUrl, member) =>
        set((s) => {
          const list = s.members[serverUrl] ?? [];
          if (list.length >= STORE_LIMITS.membersPerServer) return s;
          if (list.some((m) => m.publicKey === member.publicKey)) return s;
          return { members: { ...s.members, [serverUrl]: [...list, member] } };
        }),
      setMemberCustomRoles: (serverUrl, key, customRoles) =>
        set((s) => withMember(s, serverUrl, key, (m) => ({ ...m, customRoles }))),
      setMemberNickname: (serverUrl, key, nickname) =>
        set((s) => withMember(s, serverUrl, key, (m) => ({ ...m, nickname }))),
      patchMemberModeration: (serverUrl, key, partial) =>
        set((s) =>
          withMember(s, serverUrl, key, (m) => {
            const picked: Partial<MemberModerationState> = {};
            for (const field of MODERATION_FIELDS) {
              if (field in partial) Object.assign(picked, { [field]: partial[field] });
            }
            return { ...m, ...picked };
          }),
        ),
      presences: {},
      setPresence: (key, status) =>
        set((s) => {
          const presences = setBounded(s.presences, key, status, STORE_LIMITS.presences);
          if (presences === s.presences) return s;
          presenceSetTimes.set(key, Date.now());
          return { presences };
        }),
      setPresences: (map) =>
        set(() => {
          presenceBulkTime = Date.now();
          presenceSetTimes = new Map();
          return { presences: firstEntries(map, STORE_LIMITS.presences) };
        }),
      seedPresences: (seed, seedTime) =>
        set((s) => {
          const next = mergePresenceSeed(
            s.presences,
            seed,
            presenceSetTimes,
            presenceBulkTime,
            seedTime,
          );
          return next === undefined ? s : { presences: firstEntries(next, STORE_LIMITS.presences) };
        }),
      profileVersions: {},
      bumpProfileVersion: (key) =>
        set((s) => {
          const profileVersions = setBounded(
            s.profileVersions,
            key,
            (s.profileVersions[key] ?? 0) + 1,
            STORE_LIMITS.profileVersions,
          );
          return profileVersions === s.profileVersions ? s : { profileVersions };
        }),

      // Voice
      voiceConnection: null,
      setVoiceConnection: (connection) => set(() => ({ voiceConnection: connection })),
      micDeviceId: null,
      setMicDeviceId: (id) => set(() => ({ micDeviceId: id })),
      micEnabled: readCacheSync(PERSISTED_KEYS.micEnabled) !== 'false',
      setMicEnabled: (flag) =>
        set(() => {
          writeCache(PERSISTED_KEYS.micEnabled, String(flag));
          return { micEnabled: flag };
        }),
      deafened: readCacheSync(PERSISTED_KEYS.deafened) === 'true',
      setDeafened: (flag) =>
        set(() => {
          writeCache(PERSISTED_KEYS.deafened, String(flag));
          return { deafened: flag };
        }),

      // Settings
      appFont: readCacheSync(PERSISTED_KEYS.appFont) || DEFAULT_APP_FONT,
      setAppFont: (key) =>
        set(() => {
          writeCache(PERSISTED_KEYS.appFont, key);
          return { appFont: key };
        }),
      sendOnEnter: readCacheSync(PERSISTED_KEYS.sendOnEnter) === 'true',
      setSendOnEnter: (flag) =>
        set(() => {
          writeCache(PERSISTED_KEYS.sendOnEnter, String(flag));
          return { sendOnEnter: flag };
        }),
      motionPreference: readMotionPreference(),
      setMotionPreference: (preference) =>
        set(() => {
          writeCache(PERSISTED_KEYS.motionPreference, preference);
          return { motionPreference: preference };
        }),
      // A stored map is taken as it is: an action the user unbound must stay unbound, so the
      // defaults are never merged in.
      keyBindings: readJsonMap<KeyBindingMap>(PERSISTED_KEYS.keyBindings, DEFAULT_KEYBINDINGS),
      setKeyBindings: (map) =>
        set(() => {
          writeCache(PERSISTED_KEYS.keyBindings, JSON.stringify(map));
          return { keyBindings: map };
        }),
      collapsedGroupIds: readCheckedCopy(PERSISTED_KEYS.collapsedGroupIds, storedCollapsedGroupsSchema, {}),
      toggleGroupCollapsed: (serverUrl, groupId) =>
        set((s) => {
          const list = s.collapsedGroupIds[serverUrl] ?? [];
          const nextList = list.includes(groupId)
            ? list.filter((id) => id !== groupId)
            : [...list, groupId];
          const collapsedGroupIds = { ...s.collapsedGroupIds, [serverUrl]: nextList };
          writeCache(PERSISTED_KEYS.collapsedGroupIds, JSON.stringify(collapsedGroupIds));
          return { collapsedGroupIds };
        }),
      bottomPanelHeight: 0,
      setBottomPanelHeight: (px) => set(() => ({ bottomPanelHeight: px })),

      // Server-side state kept per server
      customEmojis: readCheckedCopy(PERSISTED_KEYS.emojiCache, storedEmojiSetsSchema, {}) as Record<string, CustomEmojiSet>,
      setCustomEmojis: (serverUrl, version, list) =>
        set((s) => {
          const kept = firstItems(list, STORE_LIMITS.customEmojisPerServer);
          const customEmojis = { ...s.customEmojis, [serverUrl]: { version, list: kept } };
          writeCache(PERSISTED_KEYS.emojiCache, JSON.stringify(customEmojis));
          return { customEmojis };
        }),
      myPermissions: {},
      setMyPermissions: (serverUrl, list) =>
        set((s) => ({ myPermissions: { ...s.myPermissions, [serverUrl]: list } })),
      myRole: {},
      setMyRole: (serverUrl, role) =>
        set((s) => ({ myRole: { ...s.myRole, [serverUrl]: role } })),
      roles: {},
      setRoles: (serverUrl, list) =>
        set((s) => ({ roles: { ...s.roles, [serverUrl]: firstItems(list, STORE_LIMITS.rolesPerServer) } })),
      readState: {},
      setReadState: (serverUrl, map) =>
        set((s) => ({ readState: { ...s.readState, [serverUrl]: boundedReadState(map) } })),
      markChannelRead: (serverUrl, channelId) =>
        set((s) => withReadEntry(s, serverUrl, channelId, { unread: false, mentionCount: 0 })),
      incrementUnread: (serverUrl, channelId, isMention) =>
        set((s) => {
          const entry = readEntry(s, serverUrl, channelId);
          const mentionCount = Math.min(entry.mentionCount + (isMention ? 1 : 0), STORE_LIMITS.mentionCount);
          if (entry.unread && entry.mentionCount === mentionCount) return s;
          return withReadEntry(s, serverUrl, channelId, { unread: true, mentionCount });
        }),
      serverUpdateStatus: {},
      setServerUpdateStatus: (serverUrl, status) =>
        set((s) => ({ serverUpdateStatus: { ...s.serverUpdateStatus, [serverUrl]: status } })),
      pushRegisteredPairs: {},
      setPushRegistered: (endpoint, serverUrl) =>
        set((s) => ({
          pushRegisteredPairs: { ...s.pushRegisteredPairs, [`${endpoint}|${serverUrl}`]: true },
        })),

      // Friends and direct messages
      friends: readFriendsCache(),
      setFriends: (list) => set((s) => withFriends(s, list)),
      addFriend: (friend) =>
        set((s) => {
          const previous = s.friends.find((f) => f.publicKey === friend.publicKey);
          // Verification vouches for one encryption key; a new key must be verified again.
          const safetyNumberVerified =
            previous !== undefined &&
            previous.safetyNumberVerified &&
            previous.encryptionPublicKey === friend.encryptionPublicKey;
          return withFriends(s, [
            ...s.friends.filter((f) => f.publicKey !== friend.publicKey),
            { ...friend, safetyNumberVerified },
          ]);
        }),
      removeFriend: (key) =>
        set((s) => withFriends(s, s.friends.filter((f) => f.publicKey !== key))),
      markFriendVerified: (key) =>
        set((s) =>
          withFriends(
            s,
            s.friends.map((f) => (f.publicKey === key ? { ...f, safetyNumberVerified: true } : f)),
          ),
        ),
      incomingFriendRequests: {},
      setIncomingFriendRequests: (serverUrl, list) =>
        set((s) => ({
          incomingFriendRequests: {
            ...s.incomingFriendRequests,
            [serverUrl]: firstItems(list, STORE_LIMITS.friendRequestsPerServer),
          },
        })),
      addIncomingFriendRequest: (serverUrl, request) =>
        set((s) => ({ incomingFriendRequests: withRequestAdded(s.incomingFriendRequests, serverUrl, request) })),
      removeIncomingFriendRequest: (serverUrl, id) =>
        set((s) => {
          const list = s.incomingFriendRequests[serverUrl];
          if (!list || !list.some((r) => r.id === id)) return s;
          return {
            incomingFriendRequests: {
              ...s.incomingFriendRequests,
              [serverUrl]: list.filter((r) => r.id !== id),
            },
          };
        }),
      outgoingFriendRequests: {},
      setOutgoingFriendRequests: (serverUrl, list) =>
        set((s) => ({
          outgoingFriendRequests: {
            ...s.outgoingFriendRequests,
            [serverUrl]: firstItems(list, STORE_LIMITS.friendRequestsPerServer),
          },
        })),
      addOutgoingFriendRequest: (serverUrl, request) =>
        set((s) => ({ outgoingFriendRequests: withRequestAdded(s.outgoingFriendRequests, serverUrl, request) })),
      dmCache: {},
      setDirectMessages: (friendKey, list) =>
        set((s) => {
          writeDmHistory(friendKey, list);
          return { dmCache: { ...s.dmCache, [friendKey]: { messages: list, lastFetched: Date.now() } } };
        }),
      appendDirectMessage: (friendKey, message) =>
        set((s) => {
          const entry = s.dmCache[friendKey];
          if (entry?.messages.some((m) => m.id === message.id)) return s;
          const messages = [...(entry?.messages ?? []), message];
          writeDmHistory(friendKey, messages);
          return {
            dmCache: {
              ...s.dmCache,
              [friendKey]: { messages, lastFetched: entry?.lastFetched ?? Date.now() },
            },
          };
        }),
      dmUnread: {},
      setDmUnreadCount: (friendKey, n) =>
        set((s) => ({ dmUnread: { ...s.dmUnread, [friendKey]: n } })),
      incrementDmUnread: (friendKey) =>
        set((s) => ({
          dmUnread: { ...s.dmUnread, [friendKey]: (s.dmUnread[friendKey] ?? 0) + 1 },
        })),
      markDmRead: (friendKey) => set((s) => ({ dmUnread: { ...s.dmUnread, [friendKey]: 0 } })),
    };
  });
}

export type AppStore = ReturnType<typeof createAppStore>;

export const useAppStore = createAppStore();
