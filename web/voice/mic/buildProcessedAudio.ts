// The microphone pipeline: the microphone captured without the browser's own speech processing,
// through the noise suppressor (audio-worklet.js and its denoiser module) in a 48 kHz audio
// graph, handed back as the track a voice room publishes, with its controls.
import { createDenoiseMeter, measureRms, type DenoiseMeter } from './denoiseMeter';
import {
  ANALYSER_FFT_SIZE,
  DENOISER_MODULE_URL,
  LOG_CONSTRAINED_CAPTURE_FAILED,
  LOG_SUPPRESSOR_UNAVAILABLE,
  MONITOR_GAIN,
  PIPELINE_SAMPLE_RATE,
  SUPPRESSOR_PROCESSOR,
  SUPPRESSOR_READY_TIMEOUT_MS,
  WORKLET_URL,
  captureConstraints,
  minimalConstraints,
  readinessOf,
  reportedSampleRate,
  resampleWarning,
  unappliedStats,
  type DenoiseStats,
} from './micRules';
import { forgetProcessedOutput, registerProcessedOutput } from './processedOutputs';

export interface ProcessedAudio {
  /** The suppressor's output, or the raw microphone track when the suppressor does not run. */
  track: MediaStreamTrack;
  /** Stops metering, disconnects the graph, stops the captured tracks and closes the context. */
  cleanup: () => void;
  /** Routes the raw microphone to the speakers. */
  enableMonitor: () => void;
  disableMonitor: () => void;
  setDenoise: (on: boolean) => void;
  /** RMS of the level analyser's latest 2,048 samples. */
  getMicLevel: () => number;
  getDenoiseStats: () => DenoiseStats;
  denoiseApplied: boolean;
}

/** What the pipeline takes from the browser; tests hand in stand-ins. */
export interface MicEnvironment {
  getUserMedia: (constraints: MediaStreamConstraints) => Promise<MediaStream>;
  createContext: (options: AudioContextOptions) => AudioContext;
  fetchModuleBytes: (url: string) => Promise<ArrayBuffer>;
  compileModule: (bytes: ArrayBuffer) => Promise<WebAssembly.Module>;
  createSuppressorNode: (context: AudioContext, wasmModule: WebAssembly.Module) => AudioWorkletNode;
}

export const browserMicEnvironment: MicEnvironment = {
  getUserMedia: (constraints) => navigator.mediaDevices.getUserMedia(constraints),
  createContext: (options) => new AudioContext(options),
  fetchModuleBytes: async (url) => {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url} answered ${response.status}`);
    return response.arrayBuffer();
  },
  compileModule: (bytes) => WebAssembly.compile(bytes),
  createSuppressorNode: (context, wasmModule) =>
    new AudioWorkletNode(context, SUPPRESSOR_PROCESSOR, {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      channelCount: 1,
      channelCountMode: 'explicit',
      outputChannelCount: [1],
      processorOptions: { wasmModule },
    }),
};

export function buildProcessedAudio(deviceId: string | null): Promise<ProcessedAudio> {
  return buildProcessedAudioWith(deviceId, browserMicEnvironment);
}

async function captureMicrophone(deviceId: string | null, env: MicEnvironment): Promise<MediaStream> {
  try {
    return await env.getUserMedia({ audio: captureConstraints(deviceId) });
  } catch (error) {
    console.warn(LOG_CONSTRAINED_CAPTURE_FAILED, error);
  }
  return env.getUserMedia({ audio: minimalConstraints(deviceId) });
}

/**
 * Resolves with whether the processor's module runs, as its first port message says; false when
 * no such message comes within the time limit.
 */
function suppressorReady(node: AudioWorkletNode): Promise<boolean> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => finish(false), SUPPRESSOR_READY_TIMEOUT_MS);
    const finish = (ready: boolean) => {
      clearTimeout(timer);
      node.port.onmessage = null;
      resolve(ready);
    };
    node.port.onmessage = (event: MessageEvent) => {
      const ready = readinessOf(event.data);
      if (ready !== null) finish(ready);
    };
  });
}

/** The suppressor node with the denoiser running in it, or null (logged) when it cannot be had. */
async function loadSuppressor(context: AudioContext, env: MicEnvironment): Promise<AudioWorkletNode | null> {
  let node: AudioWorkletNode | null = null;
  try {
    await context.audioWorklet.addModule(WORKLET_URL);
    const bytes = await env.fetchModuleBytes(DENOISER_MODULE_URL);
    const wasmModule = await env.compileModule(bytes);
    node = env.createSuppressorNode(context, wasmModule);
    if (!(await suppressorReady(node))) throw new Error('the noise suppressor did not start its denoiser');
    return node;
  } catch (error) {
    console.warn(LOG_SUPPRESSOR_UNAVAILABLE, error);
    node?.disconnect();
    return null;
  }
}

export async function buildProcessedAudioWith(deviceId: string | null, env: MicEnvironment): Promise<ProcessedAudio> {
  const stream = await captureMicrophone(deviceId, env);
  const [rawTrack] = stream.getAudioTracks();
  if (!rawTrack) {
    for (const track of stream.getTracks()) track.stop();
    throw new Error('the captured stream has no audio track');
  }
  const micSampleRate = reportedSampleRate(rawTrack.getSettings());

  const context = env.createContext({ sampleRate: PIPELINE_SAMPLE_RATE });
  const warning = resampleWarning(micSampleRate, context.sampleRate);
  if (warning !== null) console.warn(warning);

  const captureSource = context.createMediaStreamSource(stream);
  const monitorGain = context.createGain();
  monitorGain.gain.value = MONITOR_GAIN;
  monitorGain.connect(context.destination);
  // The monitor's own source on the stream is made when the monitor is first turned on: in
  // WebKitGTK every stream source pulls the capture through a pipeline of its own, connected
  // or not, which cost a call about as much as the microphone's own source.
  let monitorSource: MediaStreamAudioSourceNode | null = null;
  const levelAnalyser = context.createAnalyser();
  levelAnalyser.fftSize = ANALYSER_FFT_SIZE;
  const levelBuffer = new Float32Array(ANALYSER_FFT_SIZE);
  captureSource.connect(levelAnalyser);

  const suppressor = await loadSuppressor(context, env);

  const enableMonitor = () => {
    monitorSource ??= context.createMediaStreamSource(stream);
    monitorSource.connect(monitorGain);
  };
  const disableMonitor = () => {
    try {
      monitorSource?.disconnect(monitorGain);
    } catch {
      // The link was not made.
    }
  };
  const getMicLevel = () => measureRms(levelAnalyser, levelBuffer);
  const teardown = (meter: DenoiseMeter | null, node: AudioWorkletNode | null) => () => {
    meter?.stop();
    disableMonitor();
    monitorSource?.disconnect();
    captureSource.disconnect();
    node?.disconnect();
    for (const track of stream.getTracks()) track.stop();
    void context.close().catch(() => undefined);
  };

  if (suppressor === null) {
    return {
      track: rawTrack,
      cleanup: teardown(null, null),
      enableMonitor,
      disableMonitor,
      setDenoise: (on) => {
        try {
          void rawTrack.applyConstraints({ noiseSuppression: on }).catch(() => undefined);
        } catch {
          // The browser keeps its setting.
        }
      },
      getMicLevel,
      getDenoiseStats: () => unappliedStats(micSampleRate),
      denoiseApplied: false,
    };
  }

  const destination = context.createMediaStreamDestination();
  captureSource.connect(suppressor);
  suppressor.connect(destination);
  suppressor.connect(levelAnalyser);
  const meter = createDenoiseMeter(context, captureSource, suppressor, micSampleRate);
  const release = teardown(meter, suppressor);
  const [track] = destination.stream.getAudioTracks();
  if (!track) {
    release();
    throw new Error('the stream destination has no audio track');
  }
  registerProcessedOutput(track, {
    context,
    node: suppressor,
    handOver: (samples, onChunk) => {
      suppressor.port.onmessage = (event: MessageEvent) => {
        if (event.data instanceof Float32Array) onChunk(event.data);
      };
      suppressor.port.postMessage({ type: 'handOver', samples });
      return () => {
        suppressor.port.postMessage({ type: 'handOver', samples: 0 });
        suppressor.port.onmessage = null;
      };
    },
  });
  const cleanup = () => {
    forgetProcessedOutput(track);
    release();
  };

  return {
    track,
    cleanup,
    enableMonitor,
    disableMonitor,
    setDenoise: (on) => suppressor.port.postMessage({ type: 'setEnabled', value: on }),
    getMicLevel,
    getDenoiseStats: meter.getStats,
    denoiseApplied: true,
  };
}
