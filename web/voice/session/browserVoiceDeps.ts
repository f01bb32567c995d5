// The voice session's dependencies in the running web client.
import { authedFetch } from '../../foundation/session/apiClient';
import { playSound } from '../../foundation/sound/sounds';
import { useAppStore } from '../../foundation/store/appStore';
import { buildProcessedAudio } from '../mic/buildProcessedAudio';
import { createLivekitRoom, hasWebRtc } from '../room/livekitRoom';
import { getParticipantVolume, subscribeParticipantVolumes } from './participantVolumes';
import { volumeKeyOf } from './roomIdentity';
import { createWebAudioOutput } from './remoteAudio';
import type { VoiceSessionDeps } from './voiceSession';
import {
  getVoiceRoomState,
  setActiveRoom,
  setActiveSpeakers,
  setLocalScreenStream,
  setRemoteScreenShares,
} from './voiceRoomState';

export function browserVoiceDeps(): VoiceSessionDeps {
  return {
    // A web view without WebRTC (Debian's WebKitGTK) needs the host to carry the room.
    createRoom: hasWebRtc() ? createLivekitRoom : null,
    buildPipeline: buildProcessedAudio,
    serverFetch: (serverUrl) => (path, init) => authedFetch(serverUrl, path, init),
    playSound,
    log: (...parts) => console.log(...parts),
    logError: (...parts) => console.error(...parts),
    settings: {
      micEnabled: () => useAppStore.getState().micEnabled,
      deafened: () => useAppStore.getState().deafened,
      micDeviceId: () => useAppStore.getState().micDeviceId,
      setMicEnabled: (flag) => useAppStore.getState().setMicEnabled(flag),
      setDeafened: (flag) => useAppStore.getState().setDeafened(flag),
    },
    volumes: { get: getParticipantVolume, subscribe: subscribeParticipantVolumes },
    personKey: (identity) => {
      const { voiceConnection, members } = useAppStore.getState();
      return volumeKeyOf(identity, voiceConnection ? members[voiceConnection.serverUrl] : undefined);
    },
    remoteAudio: createWebAudioOutput({ autoplayBlocked: (error) => console.warn('Autoplay blocked:', error) }),
    roomState: {
      setActiveRoom,
      setActiveSpeakers,
      setLocalScreenStream,
      getRemoteScreenShares: () => getVoiceRoomState().remoteScreenShares,
      setRemoteScreenShares,
    },
    now: () => performance.now(),
    streamOf: (track) => new MediaStream([track]),
    captureScreen: () => navigator.mediaDevices.getDisplayMedia({ video: { frameRate: { ideal: 60 } }, audio: true }),
  };
}
