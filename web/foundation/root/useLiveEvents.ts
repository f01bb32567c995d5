// Applies the active server's live events to the store.

import type { ServerSocketMessage } from '../session/socketMessages';
import { invalidateUserProfile } from '../session/userProfile';
import { useServerSocket } from '../session/useServerSocket';
import { useAppStore } from '../store/appStore';
import { readCacheSync, writeCache } from '../store/cache';
import { liveEventActions, type LiveAction } from './liveEvents';
import { loadEmojis, reloadMyPermissions } from './serverLoaders';

export function applyLiveAction(serverUrl: string, action: LiveAction): void {
  const store = useAppStore.getState();
  switch (action.kind) {
    case 'setChannels':
      store.setChannels(serverUrl, action.channels);
      return;
    case 'setChannelGroups':
      store.setChannelGroups(serverUrl, action.groups);
      return;
    case 'setVoiceParticipants':
      store.setVoiceParticipants(serverUrl, action.channelId, action.participants);
      return;
    case 'setVoiceMuteState':
      store.setVoiceMuteState(serverUrl, action.channelId, action.muted, action.deafened);
      return;
    case 'forgetProfile':
      invalidateUserProfile(action.publicKey);
      // Only a stored picture is cleared: made-up keys must not leave entries in storage.
      if (readCacheSync(`avatar:${action.publicKey}`)) writeCache(`avatar:${action.publicKey}`, '');
      return;
    case 'bumpProfileVersion':
      store.bumpProfileVersion(action.publicKey);
      return;
    case 'setMemberNickname':
      store.setMemberNickname(serverUrl, action.publicKey, action.nickname);
      return;
    case 'setMemberCustomRoles':
      store.setMemberCustomRoles(serverUrl, action.publicKey, action.customRoles);
      return;
    case 'reloadPermissions':
      void reloadMyPermissions(serverUrl);
      return;
    case 'setRoles':
      store.setRoles(serverUrl, action.roles);
      return;
    case 'appendMember':
      store.appendMember(serverUrl, action.member);
      return;
    case 'setPresences':
      store.setPresences(action.presences);
      return;
    case 'setPresence':
      store.setPresence(action.publicKey, action.status);
      return;
    case 'reloadEmojis':
      void loadEmojis(serverUrl).catch(() => undefined);
      return;
  }
}

/** Handles one event of the server, reading the store as it is at that moment. */
export function dispatchLiveEvent(serverUrl: string, myPublicKey: string, message: ServerSocketMessage): void {
  const entry = useAppStore.getState().cache[serverUrl];
  const actions = liveEventActions(message as unknown as Record<string, unknown>, {
    myPublicKey,
    channels: entry?.channels ?? [],
    channelGroups: entry?.channelGroups ?? [],
  });
  for (const action of actions) applyLiveAction(serverUrl, action);
}

export function useLiveEvents(serverUrl: string | null, myPublicKey: string): void {
  useServerSocket(serverUrl, (message) => {
    if (serverUrl) dispatchLiveEvent(serverUrl, myPublicKey, message);
  });
}
