import type { Channel, ChannelGroup, CustomEmoji, CustomEmojiSet, Role, ServerCache, ServerUpdateStatus } from '../../model';
import { storedEmojiSetsSchema } from '../../schemas/serverState';
import { writeCache } from '../cache';
import { firstItems, setBounded, STORE_LIMITS } from '../limits';
import { PERSISTED_KEYS } from '../persistedKeys';
import { readCheckedCopy } from '../storedCopies';
import type { StoreSet } from './storeSet';

export interface ServersSlice {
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

  // Server-side state kept per server
  customEmojis: Record<string, CustomEmojiSet>;
  setCustomEmojis: (serverUrl: string, version: string, list: CustomEmoji[]) => void;
  myPermissions: Record<string, string[]>;
  setMyPermissions: (serverUrl: string, list: string[]) => void;
  myRole: Record<string, string>;
  setMyRole: (serverUrl: string, role: string) => void;
  roles: Record<string, Role[]>;
  setRoles: (serverUrl: string, list: Role[]) => void;
  serverUpdateStatus: Record<string, ServerUpdateStatus>;
  setServerUpdateStatus: (serverUrl: string, status: ServerUpdateStatus) => void;
  /** Keys are "<endpoint>|<serverUrl>". */
  pushRegisteredPairs: Record<string, boolean>;
  setPushRegistered: (endpoint: string, serverUrl: string) => void;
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

const withServerCache = (
  s: ServersSlice,
  serverUrl: string,
  patch: (entry: ServerCache) => Partial<ServerCache>,
): Partial<ServersSlice> => {
  const entry = s.cache[serverUrl] ?? emptyServerCache();
  return { cache: { ...s.cache, [serverUrl]: { ...entry, ...patch(entry) } } };
};

export function createServersSlice(set: StoreSet<ServersSlice>): ServersSlice {
  return {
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
    serverUpdateStatus: {},
    setServerUpdateStatus: (serverUrl, status) =>
      set((s) => ({ serverUpdateStatus: { ...s.serverUpdateStatus, [serverUrl]: status } })),
    pushRegisteredPairs: {},
    setPushRegistered: (endpoint, serverUrl) =>
      set((s) => ({
        pushRegisteredPairs: { ...s.pushRegisteredPairs, [`${endpoint}|${serverUrl}`]: true },
      })),
  };
}
