// The browser voice tests' page: one real voice session (livekit-client, the processed
// microphone, WebAudio) driven through `window.__voiceHarness`, with the chat server reached by
// a bearer token the test hands in and every log line, sound and request recorded. Never built
// into the client; Vite's development server serves it to the tests.
import { createRoot } from 'react-dom/client';
import { VoiceParticipantRow } from '../../conversations/channels/VoiceParticipantRow';
import { VoiceRoomViewContext, type VoiceRoomView } from '../../conversations/channels/voiceRoomView';
import { loadMembers } from '../../foundation/root/useServerMembers';
import { loadMyPermissions, loadVoiceState } from '../../foundation/root/serverLoaders';
import { configureClient } from '../../foundation/session/apiClient';
import type { UiSound } from '../../foundation/sound/sounds';
import { VoiceChannelView } from '../channel/VoiceChannelView';
import { ParticipantMenu } from '../menu/VoiceRoomViewProvider';
import { browserVoiceDeps } from '../session/browserVoiceDeps';
import { getParticipantVolume, setParticipantVolume, subscribeParticipantVolumes } from '../session/participantVolumes';
import { createWebAudioOutput, type RemoteAudioEntry } from '../session/remoteAudio';
import { rms } from '../session/speakingDetection';
import { getVoiceRoomState, setFocusedShare } from '../session/voiceRoomState';
import { VoiceSession, type VoiceSessionView } from '../session/voiceSession';

interface StartOptions {
  serverUrl: string;
  sessionToken: string;
  channelId: string;
  identity: string;
  micEnabled?: boolean;
  deafened?: boolean;
}

/**
 * Onset timing for the benchmarks: an audio worklet that reports the context time of every sample
 * at or above a level after at least 100 ms below it.
 */
const ONSET_WORKLET = `
class OnsetTap extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.level = options.processorOptions.level;
    this.quiet = Infinity;
  }
  process(inputs) {
    const channel = inputs[0] && inputs[0][0];
    if (channel) {
      for (let i = 0; i < channel.length; i++) {
        if (Math.abs(channel[i]) >= this.level) {
          if (this.quiet >= sampleRate * 0.1) this.port.postMessage(currentTime + i / sampleRate);
          this.quiet = 0;
        } else this.quiet++;
      }
    }
    return true;
  }
}
registerProcessor('onset-tap', OnsetTap);
`;

/**
 * Times the onsets in what \`node\` carries, as epoch milliseconds on this machine's clock: the
 * moment the context plays that sample out (\`heard\`), or renders it (\`rendered\`: the output
 * time less the context's own output and base latency).
 */
async function tapOnsets(node: AudioNode, level: number, onsets: { heard: number; rendered: number }[]) {
  const context = node.context as AudioContext;
  const url = URL.createObjectURL(new Blob([ONSET_WORKLET], { type: 'application/javascript' }));
  await context.audioWorklet.addModule(url);
  const tap = new AudioWorkletNode(context, 'onset-tap', { processorOptions: { level } });
  // The tap must be pulled by the output to run; it adds nothing to what is heard.
  const sink = context.createGain();
  sink.gain.value = 0;
  node.connect(tap);
  tap.connect(sink);
  sink.connect(context.destination);
  tap.port.onmessage = (event: MessageEvent<number>) => {
    const stamp = context.getOutputTimestamp();
    const heard = performance.timeOrigin + (stamp.performanceTime ?? 0) + (event.data - (stamp.contextTime ?? 0)) * 1000;
    onsets.push({ heard, rendered: heard - (context.outputLatency + context.baseLatency) * 1000 });
  };
  return () => {
    node.disconnect(tap);
    tap.disconnect();
    sink.disconnect();
  };
}

const text = (parts: unknown[]) =>
  parts.map((p) => (p instanceof Error ? `${p.name}: ${p.message}` : typeof p === 'string' ? p : JSON.stringify(p))).join(' ');

function createHarness() {
  const logs: string[] = [];
  const errors: string[] = [];
  const sounds: UiSound[] = [];
  const requests: { method: string; path: string; body: unknown }[] = [];
  const participantsChanges: [string, string[]][] = [];
  const settings = { micEnabled: true, deafened: false, micDeviceId: null as string | null };
  const entries: (RemoteAudioEntry & { gain: number })[] = [];
  let disconnects = 0;
  let session: VoiceSession | null = null;

  const base = browserVoiceDeps();
  // The microphone as published (the pipeline's output), for the benchmarks' onset timing.
  let micTrack: MediaStreamTrack | null = null;
  const buildPipeline = base.buildPipeline;
  base.buildPipeline = async (deviceId) => {
    const pipeline = await buildPipeline(deviceId);
    micTrack = pipeline.track;
    return pipeline;
  };
  const gains = new Map<string, GainNode>();
  const onsetLists = new Map<string | null, { heard: number; rendered: number }[]>();
  // What each participant's gain lets through, measured after the gain.
  const played = new Map<string, () => number>();
  base.remoteAudio = createWebAudioOutput({ autoplayBlocked: (error) => logs.push(`Autoplay blocked: ${String(error)}`) }, (identity, gain) => {
    const analyser = gain.context.createAnalyser();
    analyser.fftSize = 2048;
    const buffer = new Float32Array(2048);
    gain.connect(analyser);
    gains.set(identity, gain);
    played.set(identity, () => {
      analyser.getFloatTimeDomainData(buffer);
      return rms(buffer);
    });
  });
  const remoteAudio = {
    add(identity: string, track: Parameters<typeof base.remoteAudio.add>[1], gain: number) {
      const inner = base.remoteAudio.add(identity, track, gain);
      const entry = {
        identity,
        trackSid: inner.trackSid,
        gain,
        setGain(value: number) {
          entry.gain = value;
          inner.setGain(value);
        },
        level: () => inner.level(),
        dispose: () => {
          inner.dispose();
          // The state lists what plays now, not what played in an earlier join.
          const at = entries.indexOf(entry);
          if (at >= 0) entries.splice(at, 1);
        },
      };
      entries.push(entry);
      return entry;
    },
    close: () => base.remoteAudio.close(),
  };

  return {
    async start(options: StartOptions) {
      settings.micEnabled = options.micEnabled ?? true;
      settings.deafened = options.deafened ?? false;
      session = new VoiceSession({
        ...base,
        serverFetch: (serverUrl) => (path, init) => {
          const body = typeof init?.body === 'string' ? (JSON.parse(init.body) as unknown) : undefined;
          requests.push({ method: init?.method ?? 'GET', path, body });
          const headers = new Headers(init?.headers);
          headers.set('Authorization', `Bearer ${options.sessionToken}`);
          return fetch(`${serverUrl}${path}`, { ...init, headers });
        },
        playSound: (cue) => {
          sounds.push(cue);
          base.playSound(cue);
        },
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
        remoteAudio,
      });
      session.setInputs({
        serverUrl: options.serverUrl,
        channelId: options.channelId,
        identity: options.identity,
        onParticipantsChange: (channelId, list) => participantsChanges.push([channelId, list]),
        onDisconnect: () => {
          disconnects++;
        },
      });
      // Wait for the first join to end, however it ends.
      await new Promise<void>((done) => {
        const check = () => {
          const view = session!.getView();
          if (view.attempted && !view.joining) {
            stop();
            done();
          }
        };
        const stop = session!.subscribe(check);
        check();
      });
      return this.state();
    },
    state() {
      const view: Partial<VoiceSessionView> = { ...(session?.getView() ?? {}) };
      delete view.room;
      const roomState = getVoiceRoomState();
      return {
        view,
        logs,
        errors,
        sounds,
        requests,
        participantsChanges,
        settings,
        disconnects,
        speakers: [...roomState.activeSpeakerIds].sort(),
        remoteScreenShares: [...roomState.remoteScreenShares.keys()],
        remote: entries.map((e) => ({ identity: e.identity, gain: e.gain, level: e.level(), played: played.get(e.identity)?.() ?? 0 })),
      };
    },
    toggleMic: () => session?.toggleMic(),
    toggleDeafen: () => session?.toggleDeafen(),
    leave: () => session?.leaveVoice(),
    startScreenShare: () => session?.startScreenShare(),
    setStatsOpen: (open: boolean) => session?.setStatsOpen(open),
    /** Draws the voice channel view of `channelId` with these participants into the page. */
    showChannelView(channelId: string, participants: string[], serverUrl: string) {
      const host = document.createElement('div');
      host.style.cssText = 'position: relative; width: 900px; height: 600px; display: flex;';
      document.body.appendChild(host);
      createRoot(host).render(<VoiceChannelView channelId={channelId} participants={participants} serverUrl={serverUrl} />);
    },
    /**
     * Draws the channel column's row of `identity` in `channelId` as the viewer with this key and
     * session token sees it (their permissions, the server's members and voice rooms loaded from
     * the chat server), with the participant menu the client gives it; answers the row's selector.
     */
    async showParticipantRow(options: { serverUrl: string; sessionToken: string; viewerKey: string; channelId: string; identity: string }) {
      const { serverUrl, sessionToken, viewerKey, channelId, identity } = options;
      configureClient({
        publicKey: viewerKey,
        signChallenge: () => Promise.reject(new Error('the harness signs no login')),
        getSessionToken: () => sessionToken,
        setSessionToken: () => undefined,
        onSessionExpired: () => undefined,
      });
      await loadMyPermissions(serverUrl);
      await loadMembers(serverUrl, viewerKey);
      await loadVoiceState(serverUrl);
      const view: VoiceRoomView = {
        activeSpeakerIds: new Set(),
        remoteShareIdentities: new Set(),
        sharingScreen: false,
        setFocusedShare,
        getParticipantVolume,
        subscribeParticipantVolumes,
        renderParticipantMenu: (request) => <ParticipantMenu request={request} viewerKey={viewerKey} />,
      };
      const host = document.createElement('div');
      host.style.cssText = 'width: 240px;';
      document.body.appendChild(host);
      createRoot(host).render(
        <VoiceRoomViewContext.Provider value={view}>
          <VoiceParticipantRow
            identity={identity}
            isSpeaking={false}
            isLive={false}
            serverUrl={serverUrl}
            channel={{ id: channelId, name: channelId, type: 'voice', position: 0 }}
            onSelect={() => undefined}
            myPublicKey={viewerKey}
          />
        </VoiceRoomViewContext.Provider>,
      );
      await new Promise((done) => setTimeout(done, 0));
      return `[data-participant="${identity}"]`;
    },
    stopScreenShare: () => session?.stopScreenShare(),
    switchDevice: (id: string | null) => {
      settings.micDeviceId = id;
      return session?.switchDevice(id);
    },
    setVolume: (identity: string, value: number) => setParticipantVolume(identity, value),
    volume: (identity: string) => getParticipantVolume(identity),
    /** Samples the level before and after a participant's gain `count` times, `everyMs` apart. */
    async sampleLevels(identity: string, count: number, everyMs: number) {
      const samples: { before: number; after: number }[] = [];
      for (let i = 0; i < count; i++) {
        const entry = entries.filter((e) => e.identity === identity).at(-1);
        samples.push({ before: entry?.level() ?? 0, after: played.get(identity)?.() ?? 0 });
        await new Promise((done) => setTimeout(done, everyMs));
      }
      return samples;
    },
    setDenoise: (on: boolean) => session?.setDenoise(on),
    /**
     * Starts timing onsets (epoch ms) in what we play of `identity` after its gain, or, for
     * null, in our own microphone as published; answers the list, which keeps filling.
     */
    async timeOnsets(identity: string | null, level: number) {
      const onsets: { heard: number; rendered: number }[] = [];
      let node: AudioNode;
      if (identity === null) {
        if (!micTrack) throw new Error('no microphone yet');
        const context = new AudioContext();
        await context.resume();
        node = context.createMediaStreamSource(new MediaStream([micTrack]));
      } else {
        const gain = gains.get(identity);
        if (!gain) throw new Error(`no audio of ${identity}`);
        node = gain;
      }
      await tapOnsets(node, level, onsets);
      onsetLists.set(identity, onsets);
      return true;
    },
    /** The onsets timed so far for `identity` (null: our microphone). */
    onsets: (identity: string | null) => onsetLists.get(identity) ?? [],
    audioInputs: async () =>
      (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === 'audioinput').map((d) => d.deviceId),
  };
}

declare global {
  interface Window {
    __voiceHarness?: ReturnType<typeof createHarness>;
  }
}

window.__voiceHarness = createHarness();
