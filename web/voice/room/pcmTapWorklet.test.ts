// The microphone tap's worklet (web/public/pcm-tap-worklet.js) in a stand-in of the audio
// thread's scope.
import { describe, expect, it } from 'vitest';
import { BLOCK, PCM_TAP_SOURCE_PATH, loadWorklet, type WorkletProcessor } from '../testing/workletScope';
import { PCM_TAP_PROCESSOR } from './pcmTap';

const PcmTap = loadWorklet(PCM_TAP_SOURCE_PATH).get(PCM_TAP_PROCESSOR);

function tap(chunkSamples?: number): WorkletProcessor {
  if (!PcmTap) throw new Error(`"${PCM_TAP_PROCESSOR}" is not registered`);
  return new PcmTap(chunkSamples === undefined ? {} : { processorOptions: { chunkSamples } });
}

const signal = (length: number) => Float32Array.from({ length }, (_, i) => Math.sin(i * 0.03) * 0.8);

/** Feeds the signal in blocks of `size`; returns what the tap posted and the outputs. */
function feed(p: WorkletProcessor, input: Float32Array, size = BLOCK) {
  const outputs: Float32Array[] = [];
  for (let start = 0; start < input.length; start += size) {
    const out = new Float32Array(size);
    expect(p.process([[input.slice(start, start + size)]], [[out]], {})).toBe(true);
    outputs.push(out);
  }
  return { posted: p.port.posted as Float32Array[], outputs };
}

describe('the tap', () => {
  it.each([
    [undefined, BLOCK, 960],
    [undefined, 100, 960],
    [480, BLOCK, 480],
    [0, BLOCK, 960],
  ])('chunk option %s, blocks of %s: chunks of %s samples in order; the output stays silent', (option, size, chunk) => {
    const input = signal(chunk * 5 + 77);
    const { posted, outputs } = feed(tap(option), input, size);
    expect(posted.every((c) => c instanceof Float32Array && c.length === chunk)).toBe(true);
    expect(posted).toHaveLength(Math.floor(input.length / chunk));
    expect(Float32Array.from(posted.flatMap((c) => [...c]))).toEqual(input.subarray(0, posted.length * chunk));
    expect(outputs.every((out) => out.every((v) => v === 0))).toBe(true);
  });

  it('posts nothing without input and keeps running', () => {
    const p = tap();
    expect(p.process([[]], [[new Float32Array(BLOCK)]], {})).toBe(true);
    expect(p.process([], [], {})).toBe(true);
    expect(p.port.posted).toEqual([]);
  });
});
