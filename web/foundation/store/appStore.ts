// The app's state in one store, made of one slice per domain (store/slices/): each slice owns
// its fields, the actions that change them and the local-storage copies it keeps.
import { create } from 'zustand';
import { createFriendsSlice, type FriendsSlice } from './slices/friendsSlice';
import { createMembersSlice, type MembersSlice } from './slices/membersSlice';
import { createMessagesSlice, type MessagesSlice } from './slices/messagesSlice';
import { createNavigationSlice, type NavigationSlice } from './slices/navigationSlice';
import { createReadStateSlice, type ReadStateSlice } from './slices/readStateSlice';
import { createServersSlice, type ServersSlice } from './slices/serversSlice';
import { createSettingsSlice, type SettingsSlice } from './slices/settingsSlice';
import { createVoiceSlice, type VoiceSlice } from './slices/voiceSlice';

export { PERSISTED_KEYS } from './persistedKeys';
export { loadCachedDirectMessages } from './slices/friendsSlice';

export type AppState = NavigationSlice &
  ServersSlice &
  MessagesSlice &
  MembersSlice &
  VoiceSlice &
  SettingsSlice &
  ReadStateSlice &
  FriendsSlice;

export function createAppStore() {
  return create<AppState>()((set) => ({
    ...createNavigationSlice(set),
    ...createServersSlice(set),
    ...createMessagesSlice(set),
    ...createMembersSlice(set),
    ...createVoiceSlice(set),
    ...createSettingsSlice(set),
    ...createReadStateSlice(set),
    ...createFriendsSlice(set),
  }));
}

export type AppStore = ReturnType<typeof createAppStore>;

export const useAppStore = createAppStore();
