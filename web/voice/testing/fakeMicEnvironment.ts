// Stand-ins for what the microphone pipeline takes from the browser: capture, an audio context
// with its nodes, the worklet node and the module load. Every link, unlink, track stop and close
// is written to one log, so tests can read the graph and the order of the teardown.
import type { MicEnvironment } from '../mic/buildProcessedAudio';

export class FakeTrack {
  readyState: 'live' | 'ended' = 'live';
  readonly applied: MediaTrackConstraints[] = [];
  rejectConstraints = false;
  constructor(
    readonly name: string,
    private readonly settings: MediaTrackSettings,
    private readonly log: string[],
  ) {}
  readonly kind = 'audio';
  getSettings(): MediaTrackSettings {
    return this.settings;
  }
  stop(): void {
    this.readyState = 'ended';
    this.log.push(`stop ${this.name}`);
  }
  applyConstraints(constraints: MediaTrackConstraints): Promise<void> {
    this.applied.push(constraints);
    return this.rejectConstraints ? Promise.reject(new Error('OverconstrainedError')) : Promise.resolve();
  }
}

export class FakeStream {
  constructor(readonly tracks: FakeTrack[]) {}
  getAudioTracks(): FakeTrack[] {
    return this.tracks;
  }
  getTracks(): FakeTrack[] {
    return this.tracks;
  }
}

export class FakeNode {
  readonly links = new Set<FakeNode>();
  constructor(
    readonly name: string,
    protected readonly log: string[],
  ) {}
  connect<T extends FakeNode>(target: T): T {
    this.links.add(target);
    this.log.push(`connect ${this.name} -> ${target.name}`);
    return target;
  }
  disconnect(target?: FakeNode): void {
    if (target === undefined) {
      this.links.clear();
      this.log.push(`disconnect ${this.name}`);
      return;
    }
    // As the browser does: unlinking a link that does not exist throws.
    if (!this.links.has(target)) throw new DOMException('not connected', 'InvalidAccessError');
    this.links.delete(target);
    this.log.push(`disconnect ${this.name} -> ${target.name}`);
  }
}

export class FakeAnalyser extends FakeNode {
  fftSize = 2048;
  /** The constant sample value the analyser reports (its RMS). */
  level = 0;
  readonly buffersSeen = new Set<Float32Array>();
  getFloatTimeDomainData(buffer: Float32Array): void {
    this.buffersSeen.add(buffer);
    buffer.fill(this.level);
  }
}

export class FakeGain extends FakeNode {
  readonly gain = { value: 1 };
}

export class FakeWorkletNode extends FakeNode {
  readonly posted: unknown[] = [];
  readonly port = {
    onmessage: null as ((event: MessageEvent) => void) | null,
    postMessage: (message: unknown) => {
      this.posted.push(message);
    },
  };
  constructor(
    log: string[],
    readonly options: { wasmModule: unknown },
  ) {
    super('suppressor', log);
  }
  /** A message from the processor to the page. */
  receive(data: unknown): void {
    this.port.onmessage?.({ data } as MessageEvent);
  }
}

export class FakeContext {
  state: 'running' | 'closed' = 'running';
  readonly destination: FakeNode;
  readonly analysers: FakeAnalyser[] = [];
  readonly gains: FakeGain[] = [];
  readonly sources: FakeNode[] = [];
  readonly streamDestination: FakeNode & { stream: FakeStream };
  readonly modulesAdded: string[] = [];
  addModuleFails = false;
  /** Names of the analysers in the order they are made (the pipeline's order by default). */
  analyserNames = ['level analyser', 'raw analyser', 'processed analyser'];
  constructor(
    readonly sampleRate: number,
    private readonly log: string[],
  ) {
    this.destination = new FakeNode('speakers', log);
    const processedTrack = new FakeTrack('processed track', { sampleRate }, log);
    this.streamDestination = Object.assign(new FakeNode('stream destination', log), {
      stream: new FakeStream([processedTrack]),
    });
  }
  readonly audioWorklet = {
    addModule: async (url: string) => {
      this.modulesAdded.push(url);
      if (this.addModuleFails) throw new Error('worklet script failed');
    },
  };
  createMediaStreamSource(): FakeNode {
    const name = this.sources.length === 0 ? 'capture source' : 'monitor source';
    const node = new FakeNode(name, this.log);
    this.sources.push(node);
    return node;
  }
  createGain(): FakeGain {
    const gain = new FakeGain(`gain ${this.gains.length}`, this.log);
    this.gains.push(gain);
    return gain;
  }
  createAnalyser(): FakeAnalyser {
    const analyser = new FakeAnalyser(this.analyserNames[this.analysers.length] ?? 'analyser', this.log);
    this.analysers.push(analyser);
    return analyser;
  }
  createMediaStreamDestination(): FakeNode & { stream: FakeStream } {
    return this.streamDestination;
  }
  close(): Promise<void> {
    this.state = 'closed';
    this.log.push('close context');
    return Promise.resolve();
  }
}

export interface FakeMicOptions {
  /** What the captured track reports as its rate (absent: nothing). */
  micSampleRate?: number;
  /** Refuse the first request, or every request. */
  captureFails?: 'constrained' | 'always';
  addModuleFails?: boolean;
  fetchFails?: boolean;
  compileFails?: boolean;
  /** What the processor says after construction: its module runs, it does not, or nothing. */
  processor?: 'ready' | 'not-ready' | 'silent';
}

export interface FakeMic {
  env: MicEnvironment;
  log: string[];
  requests: MediaStreamConstraints[];
  rawTrack: FakeTrack;
  stream: FakeStream;
  context: () => FakeContext;
  node: () => FakeWorkletNode | null;
}

export function fakeMic(options: FakeMicOptions = {}): FakeMic {
  const log: string[] = [];
  const requests: MediaStreamConstraints[] = [];
  const settings: MediaTrackSettings = options.micSampleRate !== undefined ? { sampleRate: options.micSampleRate } : {};
  const rawTrack = new FakeTrack('raw track', settings, log);
  const stream = new FakeStream([rawTrack]);
  let context: FakeContext | null = null;
  let node: FakeWorkletNode | null = null;
  const compiled = { compiled: true };

  const env: MicEnvironment = {
    getUserMedia: async (constraints) => {
      requests.push(constraints);
      if (options.captureFails === 'always' || (options.captureFails === 'constrained' && requests.length === 1)) {
        throw new DOMException('refused', 'NotAllowedError');
      }
      return stream as unknown as MediaStream;
    },
    createContext: (contextOptions) => {
      context = new FakeContext(contextOptions.sampleRate ?? 44_100, log);
      context.addModuleFails = options.addModuleFails === true;
      return context as unknown as AudioContext;
    },
    fetchModuleBytes: async (url) => {
      if (options.fetchFails) throw new Error(`${url} answered 404`);
      return new ArrayBuffer(8);
    },
    compileModule: async () => {
      if (options.compileFails) throw new Error('not a module');
      return compiled as unknown as WebAssembly.Module;
    },
    createSuppressorNode: (_context, wasmModule) => {
      const created = new FakeWorkletNode(log, { wasmModule });
      node = created;
      const say = options.processor ?? 'ready';
      if (say !== 'silent') queueMicrotask(() => created.receive({ type: 'ready', value: say === 'ready' }));
      return created as unknown as AudioWorkletNode;
    },
  };

  return {
    env,
    log,
    requests,
    rawTrack,
    stream,
    context: () => {
      if (!context) throw new Error('no context was created');
      return context;
    },
    node: () => node,
  };
}
