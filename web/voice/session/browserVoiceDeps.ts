// The voice session's dependencies in the running web client.
import { invokeHost, isDesktopHost } from '../../foundation/host/hostBridge';
import { authedFetch } from '../../foundation/session/apiClient';
import { playSound } from '../../foundation/sound/sounds';
import { useAppStore } from '../../foundation/store/appStore';
import { buildProcessedAudio } from '../mic/buildProcessedAudio';
import { createHostRoom } from '../room/hostRoom';
import { createLevelBoard } from '../room/hostLevels';
import { hasWebRtc, type CreateRoom } from '../room/roomAdapter';
import { getParticipantVolume, subscribeParticipantVolumes } from './participantVolumes';
import { volumeKeyOf } from './roomIdentity';
import { captureHostScreen } from './hostScreenCapture';
import { createHostAudioOutput } from './hostAudioOutput';
import { createWebAudioOutput } from './remoteAudio';
import type { VoiceSessionDeps } from './voiceSession';
import {
  getVoiceRoomState,
  setActiveRoom,
  setActiveSpeakers,
  setLocalScreenStream,
  setRemoteScreenShares,
} from './voiceRoomState';

/**
 * The room over the browser's room library, loaded at the first join: the desktop program's web
 * view has no WebRTC and never needs the library, which is a third of the client's code.
 */
const createLivekitRoom: CreateRoom = async (settings) => (await import('../room/livekitRoom')).createLivekitRoom(settings);

export function browserVoiceDeps(): VoiceSessionDeps {
  // A web view without WebRTC (Debian's WebKitGTK) has the desktop host carry the room, play the
  // voices and capture the screen; a browser without WebRTC has no room at all.
  const webRtc = hasWebRtc();
  const inHost = !webRtc && isDesktopHost;
  const levels = createLevelBoard(() => performance.now());
  return {
    createRoom: webRtc ? createLivekitRoom : inHost ? (settings) => createHostRoom(settings, levels) : null,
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
    remoteAudio: inHost
      ? createHostAudioOutput(invokeHost, levels)
      : createWebAudioOutput({ autoplayBlocked: (error) => console.warn('Autoplay blocked:', error) }),
    roomState: {
      setActiveRoom,
      setActiveSpeakers,
      setLocalScreenStream,
      getRemoteScreenShares: () => getVoiceRoomState().remoteScreenShares,
      setRemoteScreenShares,
    },
    now: () => performance.now(),
    streamOf: (track) => new MediaStream([track]),
    captureScreen: inHost
      ? () => captureHostScreen()
      : () => navigator.mediaDevices.getDisplayMedia({ video: { frameRate: { ideal: 60 } }, audio: true }),
  };
}
