import type { ChannelReadState } from '../../model';
import { boundedReadState, setBounded, STORE_LIMITS } from '../limits';
import type { StoreSet } from './storeSet';

export interface ReadStateSlice {
  readState: Record<string, Record<string, ChannelReadState>>;
  setReadState: (serverUrl: string, map: Record<string, ChannelReadState>) => void;
  markChannelRead: (serverUrl: string, channelId: string) => void;
  incrementUnread: (serverUrl: string, channelId: string, isMention: boolean) => void;
}

const readEntry = (s: ReadStateSlice, serverUrl: string, channelId: string): ChannelReadState =>
  s.readState[serverUrl]?.[channelId] ?? { unread: false, mentionCount: 0 };

const withReadEntry = (
  s: ReadStateSlice,
  serverUrl: string,
  channelId: string,
  entry: ChannelReadState,
): ReadStateSlice | Partial<ReadStateSlice> => {
  const held = s.readState[serverUrl] ?? {};
  const next = setBounded(held, channelId, entry, STORE_LIMITS.channelsPerServer);
  return next === held ? s : { readState: { ...s.readState, [serverUrl]: next } };
};

export function createReadStateSlice(set: StoreSet<ReadStateSlice>): ReadStateSlice {
  return {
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
  };
}
