// @vitest-environment happy-dom
// The microphone tap's audio graph over a scripted page: a 48 kHz context running the tap
// worklet on the track, or the suppressor's own hand-over, messages of four int16 frames handed
// over, everything released on stop.
import { describe, expect, it } from 'vitest';
import type { ProcessedOutput } from '../mic/processedOutputs';
import { fakeTrack } from '../testing/fakeVoiceHost';
import { MESSAGE_SAMPLES, toInt16 } from './pcmFraming';
import { PCM_TAP_WORKLET_URL, startPcmTap, type PcmTapEnvironment } from './pcmTap';

function scriptedAudio(sampleRate = 48_000, processedTrack: string | null = null, handOver?: ProcessedOutput['handOver']) {
  const log: string[] = [];
  const port: { onmessage: ((event: MessageEvent) => void) | null } = { onmessage: null };
  const node = (name: string) => ({
    connect: (target: { name: string }) => log.push(`${name} -> ${target.name}`),
    disconnect: (target?: { name: string }) => log.push(target ? `${name} -/-> ${target.name}` : `${name} disconnected`),
    name,
  });
  const context = {
    sampleRate,
    destination: { name: 'speakers' },
    audioWorklet: { addModule: async (url: string) => void log.push(`module ${url}`) },
    createMediaStreamSource: (stream: { id: string }) => {
      log.push(`source of ${stream.id}`);
      return node('source');
    },
    resume: async () => void log.push('resume'),
    close: async () => void log.push('close'),
  };
  const env: PcmTapEnvironment = {
    createContext: (options) => {
      log.push(`context at ${options.sampleRate}`);
      return context as unknown as AudioContext;
    },
    createTapNode: () => ({ ...node('tap'), port }) as unknown as AudioWorkletNode,
    streamOf: (track) => ({ id: `stream of ${track.id}` }) as unknown as MediaStream,
    processedOutputOf: (track) =>
      track.id === processedTrack
        ? {
            context: context as unknown as AudioContext,
            node: node('suppressor') as unknown as AudioNode,
            ...(handOver ? { handOver } : {}),
          }
        : null,
  };
  const deliver = (data: unknown) => port.onmessage?.({ data } as MessageEvent);
  return { log, env, deliver, port };
}

describe('startPcmTap', () => {
  it('runs the track through the tap worklet and hands over whole messages until stopped', async () => {
    const { log, env, deliver, port } = scriptedAudio();
    const messages: Int16Array[] = [];
    const tap = await startPcmTap(fakeTrack('audio', 'mic'), (pcm) => messages.push(pcm), env);
    expect(log).toEqual([
      'context at 48000',
      `module ${PCM_TAP_WORKLET_URL}`,
      'source of stream of mic',
      'source -> tap',
      'tap -> speakers',
      'resume',
    ]);
    deliver(new Float32Array(1400).fill(0.25));
    deliver('not samples');
    expect(messages).toEqual([]);
    deliver(new Float32Array(1400).fill(-0.25));
    expect(messages).toHaveLength(1);
    expect(messages[0]!.length).toBe(MESSAGE_SAMPLES);
    expect([messages[0]![1399], messages[0]![1400]]).toEqual([toInt16(0.25), toInt16(-0.25)]);

    tap.stop();
    tap.stop();
    expect(log.slice(6)).toEqual(['source disconnected', 'tap disconnected', 'close']);
    expect(port.onmessage).toBeNull();
  });

  it('refuses a context that does not run at 48 kHz, and closes it', async () => {
    const { log, env } = scriptedAudio(44_100);
    await expect(startPcmTap(fakeTrack('audio', 'mic'), () => undefined, env)).rejects.toThrow('44100 Hz');
    expect(log).toEqual(['context at 48000', 'close']);
  });

  it('taps a processed track at its node, inside the context of the microphone graph, which stays open', async () => {
    const { log, env, deliver } = scriptedAudio(48_000, 'processed');
    const messages: Int16Array[] = [];
    const first = await startPcmTap(fakeTrack('audio', 'processed'), (pcm) => messages.push(pcm), env);
    expect(log).toEqual([`module ${PCM_TAP_WORKLET_URL}`, 'suppressor -> tap', 'tap -> speakers']);
    deliver(new Float32Array(MESSAGE_SAMPLES).fill(0.5));
    expect(messages).toHaveLength(1);

    first.stop();
    first.stop();
    expect(log.slice(3)).toEqual(['suppressor -/-> tap', 'tap disconnected']);
    // A second tap on the same context (a new publication) does not load the module again.
    const second = await startPcmTap(fakeTrack('audio', 'processed'), () => undefined, env);
    second.stop();
    expect(log.slice(5)).toEqual(['suppressor -> tap', 'tap -> speakers', 'suppressor -/-> tap', 'tap disconnected']);
  });

  it('has a processed track handed over by its own processor: no tap node, no module, and the hand-over ends on stop', async () => {
    const requests: number[] = [];
    let chunks: ((chunk: Float32Array) => void) | null = null;
    let ended = 0;
    const { log, env } = scriptedAudio(48_000, 'processed', (samples, onChunk) => {
      requests.push(samples);
      chunks = onChunk;
      return () => void ended++;
    });
    const messages: Int16Array[] = [];
    const tap = await startPcmTap(fakeTrack('audio', 'processed'), (pcm) => messages.push(pcm), env);
    expect(log).toEqual([]);
    expect(requests).toEqual([MESSAGE_SAMPLES]);
    chunks!(new Float32Array(MESSAGE_SAMPLES).fill(0.5));
    chunks!(new Float32Array(MESSAGE_SAMPLES).fill(-0.5));
    expect(messages.map((m) => m[0])).toEqual([toInt16(0.5), toInt16(-0.5)]);

    tap.stop();
    tap.stop();
    expect(ended).toBe(1);
    chunks!(new Float32Array(MESSAGE_SAMPLES));
    expect(messages).toHaveLength(2);
  });
});
