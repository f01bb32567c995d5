// A voice session wired to stand-ins: a scripted room, a recorded chat server, an in-memory
// settings store, recorded sounds and logs, and a remote audio output that records its gains.
import { vi } from 'vitest';
import type { UiSound } from '../../foundation/sound/sounds';
import type { ProcessedAudio } from '../mic/buildProcessedAudio';
import type { RoomSettings } from '../room/roomAdapter';
import { createParticipantVolumes } from '../session/participantVolumes';
import type { RemoteAudioEntry, RemoteAudioOutput } from '../session/remoteAudio';
import { VoiceSession, type VoiceSessionDeps, type VoiceSessionInputs } from '../session/voiceSession';
import { FakeRoom } from './fakeRoom';

export interface RecordedRequest {
  path: string;
  method: string;
  body: unknown;
}

export interface FakePipeline extends ProcessedAudio {
  deviceId: string | null;
  cleanups: number;
  level: number;
}

export interface FakeRemoteEntry extends RemoteAudioEntry {
  gain: number;
  rawLevel: number;
  disposed: boolean;
}

/** A captured track that counts its stops and can be ended as the system's controls would. */
export interface FakeCaptureTrack extends MediaStreamTrack {
  stops: number;
  endFromSystem(): void;
}

function fakeCaptureTrack(kind: 'audio' | 'video', id: string): FakeCaptureTrack {
  const ended: (() => void)[] = [];
  const track = {
    kind,
    id,
    enabled: true,
    stops: 0,
    stop() {
      track.stops++;
    },
    addEventListener(type: string, listener: () => void) {
      if (type === 'ended') ended.push(listener);
    },
    endFromSystem() {
      for (const listener of ended) listener();
    },
  };
  return track as unknown as FakeCaptureTrack;
}

export interface HarnessOptions {
  token?: { status?: number; livekitUrl?: string; serverMuted?: boolean; serverDeafened?: boolean };
  micEnabled?: boolean;
  deafened?: boolean;
  noRoomEngine?: boolean;
  /** Makes the room's connect or publish fail. */
  roomFails?: 'connect' | 'publish';
  remote?: string[];
  /** What the screen picker gives: video and audio (default), video only, or an error of that name. */
  screen?: 'video+audio' | 'video' | 'none' | 'AbortError' | 'NotAllowedError' | 'NotReadableError';
}

export function createVoiceHarness(options: HarnessOptions = {}) {
  const requests: RecordedRequest[] = [];
  const sounds: UiSound[] = [];
  const logs: string[] = [];
  const errors: string[] = [];
  const rooms: FakeRoom[] = [];
  const pipelines: FakePipeline[] = [];
  const entries: FakeRemoteEntry[] = [];
  const participantsChanges: [string, string[]][] = [];
  const settings = {
    micEnabled: options.micEnabled ?? true,
    deafened: options.deafened ?? false,
    micDeviceId: null as string | null,
  };
  let clock = 0;
  const volumes = createParticipantVolumes(null);
  const activeSpeakers: ReadonlySet<string>[] = [];
  let shares: ReadonlyMap<string, MediaStream> = new Map();
  let localScreen: MediaStream | null = null;
  const token = options.token ?? {};
  const captures: FakeCaptureTrack[][] = [];

  const text = (parts: unknown[]) => parts.map((p) => (p instanceof Error ? p.message : String(p))).join(' ');

  const remoteAudio: RemoteAudioOutput & { closes: number } = {
    closes: 0,
    add(identity, track, gain) {
      const entry: FakeRemoteEntry = {
        identity,
        trackSid: track.sid,
        gain,
        rawLevel: 0,
        disposed: false,
        setGain(value) {
          entry.gain = value;
        },
        level: () => entry.rawLevel,
        dispose() {
          entry.disposed = true;
        },
      };
      entries.push(entry);
      return entry;
    },
    close() {
      remoteAudio.closes++;
    },
  };

  const deps: VoiceSessionDeps = {
    createRoom: options.noRoomEngine
      ? null
      : (roomSettings: RoomSettings) => {
          const room = new FakeRoom(roomSettings);
          room.identity = 'me';
          room.remote = [...(options.remote ?? [])];
          if (options.roomFails === 'connect') room.connectError = new Error('could not connect');
          if (options.roomFails === 'publish') room.publishError = new Error('could not publish');
          rooms.push(room);
          return room;
        },
    async buildPipeline(deviceId) {
      const pipeline: FakePipeline = {
        deviceId,
        cleanups: 0,
        level: 0,
        track: { kind: 'audio', id: `mic-${pipelines.length}`, enabled: true } as MediaStreamTrack,
        cleanup: () => {
          pipeline.cleanups++;
        },
        enableMonitor: () => undefined,
        disableMonitor: () => undefined,
        setDenoise: vi.fn(),
        getMicLevel: () => pipeline.level,
        getDenoiseStats: () => ({ micSampleRate: 48000, applied: true, speechFrames: 0, meanCutDb: 0, pctCutOver10dB: 0 }),
        denoiseApplied: true,
      };
      pipelines.push(pipeline);
      return pipeline;
    },
    serverFetch: (serverUrl) => async (path, init) => {
      requests.push({
        path: `${serverUrl}${path}`,
        method: init?.method ?? 'GET',
        body: typeof init?.body === 'string' ? JSON.parse(init.body) : undefined,
      });
      if (path.startsWith('/get-voice-token')) {
        const status = token.status ?? 200;
        return new Response(
          JSON.stringify({
            token: 'room-token',
            livekitUrl: token.livekitUrl ?? 'ws://127.0.0.1:7880',
            serverMuted: token.serverMuted ?? false,
            serverDeafened: token.serverDeafened ?? false,
          }),
          { status },
        );
      }
      return new Response('{}', { status: 200 });
    },
    playSound: (cue) => sounds.push(cue),
    log: (...parts) => logs.push(text(parts)),
    logError: (...parts) => errors.push(text(parts)),
    settings: {
      micEnabled: () => settings.micEnabled,
      deafened: () => settings.deafened,
      micDeviceId: () => settings.micDeviceId,
      setMicEnabled: (flag) => {
        settings.micEnabled = flag;
      },
      setDeafened: (flag) => {
        settings.deafened = flag;
      },
    },
    volumes: { get: volumes.get, subscribe: volumes.subscribe },
    // Participants whose name starts with "member:" stand for members with the key after it.
    personKey: (identity) => (identity.startsWith('member:') ? `key-${identity.slice(7)}` : identity),
    remoteAudio,
    roomState: {
      setActiveRoom: () => undefined,
      setActiveSpeakers: (ids) => activeSpeakers.push(ids),
      setLocalScreenStream: (stream) => {
        localScreen = stream;
      },
      getRemoteScreenShares: () => shares,
      setRemoteScreenShares: (next) => {
        shares = next;
      },
    },
    now: () => clock,
    streamOf: (track) => ({ id: `stream-${track.id}` }) as MediaStream,
    async captureScreen() {
      const screen = options.screen ?? 'video+audio';
      if (screen.endsWith('Error')) throw new DOMException('screen picker', screen);
      const tracks = [
        ...(screen === 'none' ? [] : [fakeCaptureTrack('video', `screen-${captures.length}`)]),
        ...(screen === 'video+audio' ? [fakeCaptureTrack('audio', `screen-audio-${captures.length}`)] : []),
      ];
      captures.push(tracks);
      return {
        id: `capture-${captures.length}`,
        getTracks: () => tracks,
        getVideoTracks: () => tracks.filter((t) => t.kind === 'video'),
        getAudioTracks: () => tracks.filter((t) => t.kind === 'audio'),
      } as unknown as MediaStream;
    },
  };

  const session = new VoiceSession(deps);
  const onDisconnect = vi.fn();
  const inputs = (change: Partial<VoiceSessionInputs> = {}): VoiceSessionInputs => ({
    channelId: 'lounge',
    identity: 'me',
    serverUrl: 'http://127.0.0.1:4000',
    onParticipantsChange: (channelId, list) => participantsChanges.push([channelId, list]),
    onDisconnect,
    ...change,
  });

  return {
    session,
    deps,
    requests,
    sounds,
    logs,
    errors,
    rooms,
    pipelines,
    entries,
    participantsChanges,
    settings,
    volumes,
    activeSpeakers,
    remoteAudio,
    onDisconnect,
    inputs,
    shares: () => shares,
    localScreen: () => localScreen,
    captures,
    advanceClock(ms: number) {
      clock += ms;
    },
    /** Starts the session and waits until its first join has ended. */
    async start(change: Partial<VoiceSessionInputs> = {}) {
      session.setInputs(inputs(change));
      await vi.waitFor(() => {
        if (session.getView().joining || !session.getView().attempted) throw new Error('still joining');
      });
    },
    posts: (path: string) => requests.filter((r) => r.method === 'POST' && r.path.endsWith(path)).map((r) => r.body),
  };
}
