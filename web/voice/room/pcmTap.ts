// Reads a microphone track as 48 kHz mono samples for the host's room engine: the audio thread
// hands its samples to the page, which cuts them into whole messages of 10 ms int16 frames. A
// track processed in this page is read at its node, in its own audio context: by the node's own
// processor where it hands its output over (the noise suppressor), else by the tap worklet; any
// other track plays into an audio context of the tap's own.
import { processedOutputOf, type ProcessedOutput } from '../mic/processedOutputs';
import { MESSAGE_SAMPLES, PCM_SAMPLE_RATE, PcmFramer } from './pcmFraming';

export const PCM_TAP_WORKLET_URL = '/pcm-tap-worklet.js';
export const PCM_TAP_PROCESSOR = 'pcm-tap';

export interface PcmTap {
  /** Ends the tap: no further message is handed over. */
  stop(): void;
}

/** What the tap takes from the page; tests hand in stand-ins. */
export interface PcmTapEnvironment {
  createContext(options: AudioContextOptions): AudioContext;
  createTapNode(context: AudioContext): AudioWorkletNode;
  streamOf(track: MediaStreamTrack): MediaStream;
  /** The node and context behind a track processed in this page, if it is one. */
  processedOutputOf(track: MediaStreamTrack): ProcessedOutput | null;
}

export const browserPcmTapEnvironment: PcmTapEnvironment = {
  createContext: (options) => new AudioContext(options),
  createTapNode: (context) =>
    new AudioWorkletNode(context, PCM_TAP_PROCESSOR, {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      channelCount: 1,
      // A stereo capture is mixed down to the one channel the room sends.
      channelCountMode: 'explicit',
      outputChannelCount: [1],
      // One chunk to a message: the page frames nothing.
      processorOptions: { chunkSamples: MESSAGE_SAMPLES },
    }),
  streamOf: (track) => new MediaStream([track]),
  processedOutputOf,
};

// The tap's module is loaded once per context: a context shared with the microphone's graph
// gets a tap again for each new publication.
const tapModules = new WeakMap<BaseAudioContext, Promise<void>>();

function loadTapModule(context: BaseAudioContext): Promise<void> {
  let loading = tapModules.get(context);
  if (!loading) {
    loading = context.audioWorklet.addModule(PCM_TAP_WORKLET_URL);
    loading.catch(() => tapModules.delete(context));
    tapModules.set(context, loading);
  }
  return loading;
}

/** Frames chunks of float samples into messages until `stopped` is set. */
function framing(onMessage: (pcm: Int16Array) => void): { stopped: boolean; take(chunk: unknown): void } {
  const framer = new PcmFramer();
  const state = {
    stopped: false,
    take(chunk: unknown) {
      if (state.stopped || !(chunk instanceof Float32Array)) return;
      for (const message of framer.push(chunk)) onMessage(message);
    },
  };
  return state;
}

function framedMessages(node: AudioWorkletNode, onMessage: (pcm: Int16Array) => void): { stopped: boolean } {
  const state = framing(onMessage);
  node.port.onmessage = (event: MessageEvent) => state.take(event.data);
  return state;
}

/** Taps a processed track's node inside its own context, which stays the microphone's. */
async function tapProcessedOutput(
  output: ProcessedOutput,
  onMessage: (pcm: Int16Array) => void,
  env: PcmTapEnvironment,
): Promise<PcmTap> {
  const { context, node: processed } = output;
  if (context.sampleRate !== PCM_SAMPLE_RATE) throw new Error(`the audio context runs at ${context.sampleRate} Hz`);
  if (output.handOver) {
    const state = framing(onMessage);
    const stop = output.handOver(MESSAGE_SAMPLES, (chunk) => state.take(chunk));
    return {
      stop() {
        if (state.stopped) return;
        state.stopped = true;
        stop();
      },
    };
  }
  await loadTapModule(context);
  const node = env.createTapNode(context);
  const state = framedMessages(node, onMessage);
  processed.connect(node);
  // The node's output is silence; leading it to the context's speakers keeps the graph pulling it.
  node.connect(context.destination);
  return {
    stop() {
      if (state.stopped) return;
      state.stopped = true;
      node.port.onmessage = null;
      try {
        processed.disconnect(node);
      } catch {
        // The microphone's graph is already taken apart.
      }
      node.disconnect();
    },
  };
}

/** Starts tapping the track; `onMessage` gets each message of int16 frames. */
export async function startPcmTap(
  track: MediaStreamTrack,
  onMessage: (pcm: Int16Array) => void,
  env: PcmTapEnvironment = browserPcmTapEnvironment,
): Promise<PcmTap> {
  const processed = env.processedOutputOf(track);
  if (processed) return tapProcessedOutput(processed, onMessage, env);
  const context = env.createContext({ sampleRate: PCM_SAMPLE_RATE });
  try {
    if (context.sampleRate !== PCM_SAMPLE_RATE) throw new Error(`the audio context runs at ${context.sampleRate} Hz`);
    await context.audioWorklet.addModule(PCM_TAP_WORKLET_URL);
    const node = env.createTapNode(context);
    const source = context.createMediaStreamSource(env.streamOf(track));
    const state = framedMessages(node, onMessage);
    source.connect(node);
    // The node's output is silence; leading it to the speakers keeps the graph pulling it.
    node.connect(context.destination);
    context.resume().catch(() => undefined);
    return {
      stop() {
        if (state.stopped) return;
        state.stopped = true;
        node.port.onmessage = null;
        source.disconnect();
        node.disconnect();
        context.close().catch(() => undefined);
      },
    };
  } catch (error) {
    context.close().catch(() => undefined);
    throw error;
  }
}
