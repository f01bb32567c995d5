// A small stand-in for the AudioWorklet global scope: runs a worklet of web/public (the noise
// suppressor's audio-worklet.js unless told otherwise) as the audio thread would (AudioWorkletProcessor with a message port, registerProcessor) and hands
// back what it registered, so a test can construct processors and call them block by block.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const WORKLET_SOURCE_PATH = join(dirname(fileURLToPath(import.meta.url)), '../../public/audio-worklet.js');
export const PCM_TAP_SOURCE_PATH = join(dirname(fileURLToPath(import.meta.url)), '../../public/pcm-tap-worklet.js');

/** The processor's end of its port: what it posted, and delivery of the page's messages. */
export class FakeProcessorPort {
  onmessage: ((event: { data: unknown }) => void) | null = null;
  readonly posted: unknown[] = [];
  postMessage(message: unknown): void {
    this.posted.push(message);
  }
  /** A message from the page, delivered between render calls as the audio thread does. */
  deliver(data: unknown): void {
    this.onmessage?.({ data });
  }
}

export interface WorkletProcessor {
  readonly port: FakeProcessorPort;
  process(inputs: Float32Array[][], outputs: Float32Array[][], parameters: Record<string, Float32Array>): boolean;
}

export type WorkletProcessorClass = new (options?: { processorOptions?: Record<string, unknown> }) => WorkletProcessor;

export function loadWorklet(path: string = WORKLET_SOURCE_PATH): Map<string, WorkletProcessorClass> {
  const source = readFileSync(path, 'utf8');
  const registered = new Map<string, WorkletProcessorClass>();
  class AudioWorkletProcessor {
    readonly port = new FakeProcessorPort();
  }
  const registerProcessor = (name: string, processor: WorkletProcessorClass) => {
    registered.set(name, processor);
  };
  const scope = new Function('AudioWorkletProcessor', 'registerProcessor', 'sampleRate', 'currentTime', source);
  scope(AudioWorkletProcessor, registerProcessor, 48_000, 0);
  return registered;
}

export const BLOCK = 128;

/** Runs blocks of `input` through a processor; returns the concatenated output. */
export function render(processor: WorkletProcessor, input: Float32Array): Float32Array {
  const output = new Float32Array(input.length);
  for (let start = 0; start < input.length; start += BLOCK) {
    const block = new Float32Array(BLOCK);
    block.set(input.subarray(start, start + BLOCK));
    const out = new Float32Array(BLOCK);
    processor.process([[block]], [[out]], {});
    output.set(out.subarray(0, Math.min(BLOCK, input.length - start)), start);
  }
  return output;
}
