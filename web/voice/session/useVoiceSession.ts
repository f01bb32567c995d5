// One voice session for as long as the component that holds it is shown: it joins on its own
// when first given its inputs, follows channel, identity and microphone changes, and leaves the
// room when the component goes away.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { useAppStore } from '../../foundation/store/appStore';
import { VoiceSession, type VoiceSessionDeps, type VoiceSessionInputs, type VoiceSessionView } from './voiceSession';

export function useVoiceSession(
  inputs: VoiceSessionInputs,
  makeDeps: () => VoiceSessionDeps,
): { session: VoiceSession; view: VoiceSessionView } {
  const [session] = useState(() => new VoiceSession(makeDeps()));
  const view = useSyncExternalStore(session.subscribe, session.getView);
  const { channelId, identity, serverUrl, onParticipantsChange, onDisconnect } = inputs;

  useEffect(() => {
    session.setInputs({ channelId, identity, serverUrl, onParticipantsChange, onDisconnect });
  }, [session, channelId, identity, serverUrl, onParticipantsChange, onDisconnect]);

  useEffect(() => () => void session.dispose(), [session]);

  const micDeviceId = useAppStore((s) => s.micDeviceId);
  useEffect(() => {
    void session.switchDevice(micDeviceId);
  }, [session, micDeviceId]);

  return { session, view };
}
