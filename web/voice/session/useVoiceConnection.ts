// What the user panel hands to the voice session: the channel, the room identity and the server
// of the store's voice connection, and how the session tells the store about participants and
// about leaving.
import { useCallback } from 'react';
import { useAppStore } from '../../foundation/store/appStore';
import type { Identity } from '../../foundation/model';
import { roomIdentityOf } from './roomIdentity';

export interface VoiceConnectionInputs {
  connectedVoiceChannelId: string | null;
  nickname: string;
  serverUrl: string | null;
  onParticipantsChange(channelId: string, identities: string[]): void;
  onVoiceDisconnect(): void;
}

export function useVoiceConnection(identity: Pick<Identity, 'publicKey' | 'username'>): VoiceConnectionInputs {
  const voiceConnection = useAppStore((s) => s.voiceConnection);
  const activeServerUrl = useAppStore((s) => s.activeServerUrl);
  const lookupServer = voiceConnection?.serverUrl ?? activeServerUrl;
  const members = useAppStore((s) => (lookupServer ? s.members[lookupServer] : undefined));

  const onParticipantsChange = useCallback((channelId: string, identities: string[]) => {
    const { voiceConnection: connection, setVoiceParticipants } = useAppStore.getState();
    if (connection) setVoiceParticipants(connection.serverUrl, channelId, identities);
  }, []);
  const onVoiceDisconnect = useCallback(() => useAppStore.getState().setVoiceConnection(null), []);

  return {
    connectedVoiceChannelId: voiceConnection?.channelId ?? null,
    nickname: roomIdentityOf(identity.publicKey, identity.username, members),
    serverUrl: voiceConnection?.serverUrl ?? null,
    onParticipantsChange,
    onVoiceDisconnect,
  };
}
