// Remote voices in the desktop program: the host plays every remote audio track itself, so each
// participant's gain here is a volume command to the host (deafening is a gain of 0 like
// everywhere), and a voice's level is the host's latest measurement, taken before the gain.
import type { HostInvoke } from '../../foundation/host/hostCommands';
import type { LevelBoard } from '../room/hostLevels';
import type { RemoteAudioOutput } from './remoteAudio';

export function createHostAudioOutput(invoke: HostInvoke, levels: LevelBoard): RemoteAudioOutput {
  // The host keeps a volume given before the track reaches it; a failed command leaves the last.
  const setVolume = (trackSid: string, volume: number) => {
    invoke('voice_set_volume', { trackSid, volume }).catch(() => undefined);
  };
  return {
    add(identity, track, gain) {
      setVolume(track.sid, gain);
      return {
        identity,
        trackSid: track.sid,
        setGain: (value) => setVolume(track.sid, value),
        level: () => levels.level(track.sid),
        // The host drops the track with its subscription.
        dispose: () => undefined,
      };
    },
    close: () => undefined,
  };
}
