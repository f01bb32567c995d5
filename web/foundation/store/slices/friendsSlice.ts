import type { DirectMessage, DmConversation, Friend, IncomingFriendRequest, OutgoingFriendRequest } from '../../model';
import { keepFitting } from '../../schemas/boundary';
import { directMessageSchema } from '../../schemas/directMessages';
import { hydrateCache, writeCache } from '../cache';
import { firstItems, STORE_LIMITS } from '../limits';
import { PERSISTED_KEYS } from '../persistedKeys';
import { isPlainObject, readJsonList } from '../storedCopies';
import type { StoreSet } from './storeSet';

/** Friends and direct messages. */
export interface FriendsSlice {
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

/** How many messages of one conversation survive a restart. */
const DM_HISTORY_LIMIT = 50;

/** The stored friends; an entry without a public key (written by an older build) is dropped. */
function readFriendsCache(): Friend[] {
  return readJsonList<unknown>(PERSISTED_KEYS.friendsCache).filter(
    (entry): entry is Friend =>
      isPlainObject(entry) && typeof entry.publicKey === 'string' && entry.publicKey !== '',
  );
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

/** Persists the friend list; an unchanged list keeps the state as it is. */
const withFriends = (s: FriendsSlice, list: Friend[]): FriendsSlice | Partial<FriendsSlice> => {
  writeFriends(list);
  const unchanged = list.length === s.friends.length && list.every((f, i) => f === s.friends[i]);
  return unchanged ? s : { friends: list };
};

export function createFriendsSlice(set: StoreSet<FriendsSlice>): FriendsSlice {
  return {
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
}
