// Reads a microphone track as 48 kHz mono samples for the host's room engine: the track plays
// into its own audio context, where the tap worklet hands its samples to the page, which cuts
// them into whole messages of two 10 ms int16 frames.
import { PCM_SAMPLE_RATE, PcmFramer } from './pcmFraming';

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
    }),
  streamOf: (track) => new MediaStream([track]),
};

/** Starts tapping the track; `onMessage` gets each message of two int16 frames. */
export async function startPcmTap(
  track: MediaStreamTrack,
  onMessage: (pcm: Int16Array) => void,
  env: PcmTapEnvironment = browserPcmTapEnvironment,
): Promise<PcmTap> {
  const context = env.createContext({ sampleRate: PCM_SAMPLE_RATE });
  try {
    if (context.sampleRate !== PCM_SAMPLE_RATE) throw new Error(`the audio context runs at ${context.sampleRate} Hz`);
    await context.audioWorklet.addModule(PCM_TAP_WORKLET_URL);
    const node = env.createTapNode(context);
    const source = context.createMediaStreamSource(env.streamOf(track));
    const framer = new PcmFramer();
    let stopped = false;
    node.port.onmessage = (event: MessageEvent) => {
      if (stopped || !(event.data instanceof Float32Array)) return;
      for (const message of framer.push(event.data)) onMessage(message);
    };
    source.connect(node);
    // The node's output is silence; leading it to the speakers keeps the graph pulling it.
    node.connect(context.destination);
    context.resume().catch(() => undefined);
    return {
      stop() {
        if (stopped) return;
        stopped = true;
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
