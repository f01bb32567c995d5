import type { ChannelMessages, ChatMessage, Reaction, ReactionAction } from '../../model';
import { STORE_LIMITS } from '../limits';
import type { StoreSet } from './storeSet';

/** Channel messages, keyed by channelKey(serverUrl, channelId). */
export interface MessagesSlice {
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

/** `fn` returns the next entry, or undefined for "nothing to do". */
const withChannel = (
  s: MessagesSlice,
  key: string,
  fn: (entry: ChannelMessages | undefined) => ChannelMessages | undefined,
): MessagesSlice | Partial<MessagesSlice> => {
  const next = fn(s.messageCache[key]);
  return next === undefined ? s : { messageCache: { ...s.messageCache, [key]: next } };
};

const withMessage = (
  s: MessagesSlice,
  key: string,
  id: number,
  fn: (message: ChatMessage) => ChatMessage | undefined,
): MessagesSlice | Partial<MessagesSlice> =>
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

export function createMessagesSlice(set: StoreSet<MessagesSlice>): MessagesSlice {
  return {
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
  };
}
