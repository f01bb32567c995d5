// Remote voices through WebAudio: each subscribed audio track plays through its own gain, so
// every participant has a volume on this device and deafening is a gain of 0. The track is also
// attached to a muted media element, which keeps the browser pulling its media.
import type { RemoteTrackRef } from '../room/roomAdapter';
import { rms } from './speakingDetection';

export interface RemoteAudioEntry {
  readonly identity: string;
  readonly trackSid: string;
  setGain(gain: number): void;
  /** RMS of the latest 2,048 samples, taken before the gain. */
  level(): number;
  dispose(): void;
}

export interface RemoteAudioOutput {
  /** Plays the track at the gain; the output's context is created on first use. */
  add(identity: string, track: RemoteTrackRef, gain: number): RemoteAudioEntry;
  /** Disposes nothing; closes the shared context (errors ignored). */
  close(): void;
}

export interface RemoteAudioLog {
  autoplayBlocked(error: unknown): void;
}

/** Sees each participant's gain node as it is built (the browser tests measure what plays). */
export type GainObserver = (identity: string, gain: GainNode) => void;

export function createWebAudioOutput(log: RemoteAudioLog, observe?: GainObserver): RemoteAudioOutput {
  let context: AudioContext | null = null;
  return {
    add(identity, track, gain) {
      const media = track.mediaStreamTrack;
      if (!media) throw new Error(`the voice track ${track.sid} carries no media to this page`);
      const element = track.attach();
      element.muted = true;
      document.body.appendChild(element);
      element.play().catch((error: unknown) => log.autoplayBlocked(error));

      context ??= new AudioContext();
      context.resume().catch(() => undefined);
      const source = context.createMediaStreamSource(new MediaStream([media]));
      const splitter = context.createChannelSplitter(2);
      const merger = context.createChannelMerger(2);
      const gainNode = context.createGain();
      const analyser = context.createAnalyser();
      analyser.fftSize = 2048;
      const buffer = new Float32Array(2048);
      source.connect(splitter);
      // The first channel on both sides: a mono voice is heard in both ears.
      splitter.connect(merger, 0, 0);
      splitter.connect(merger, 0, 1);
      merger.connect(gainNode);
      gainNode.connect(context.destination);
      merger.connect(analyser);
      gainNode.gain.value = gain;
      observe?.(identity, gainNode);
      return {
        identity,
        trackSid: track.sid,
        setGain(value) {
          gainNode.gain.value = value;
        },
        level() {
          analyser.getFloatTimeDomainData(buffer);
          return rms(buffer);
        },
        dispose() {
          for (const node of [source, splitter, merger, gainNode, analyser]) node.disconnect();
          element.pause();
          element.srcObject = null;
          element.remove();
        },
      };
    },
    close() {
      const closing = context;
      context = null;
      closing?.close().catch(() => undefined);
    },
  };
}
