// The noise suppressor's worklet with the modules the build makes (scripts/build.sh, or
// scripts/build-denoiser.sh): the shipped denoiser and the wrapper around an identity denoiser.
// Run by `npm run test:built`, after the build.
import { describe, expect, it } from 'vitest';
import { identityDenoiser, shippedDenoiser } from './testing/wasmModules';
import { BLOCK, render, type WorkletProcessor } from './testing/workletScope';
import { processor, ramp } from './testing/noiseSuppressor';

interface IdentityExports {
  input_len: () => number;
  output_len: () => number;
}
const hooksOf = (p: WorkletProcessor) => (p as unknown as { exports: IdentityExports }).exports;

describe('with the identity denoiser', () => {
  it('says it runs; output n is input n - 480, bit for bit', () => {
    const p = processor(identityDenoiser());
    expect(p.port.posted).toEqual([{ type: 'ready', value: true }]);
    const input = ramp(BLOCK * 60);
    const output = render(p, input);
    expect(output.subarray(0, 480).every((v) => v === 0)).toBe(true);
    expect(output.subarray(480)).toEqual(input.subarray(0, input.length - 480));
  });

  it('"setEnabled" false passes audio through; true again first replays the buffered 480 samples', () => {
    const p = processor(identityDenoiser());
    const before = ramp(BLOCK * 15);
    render(p, before);
    // After 15 blocks the rings hold no input and one whole frame of output: the last 480 samples.
    expect([hooksOf(p).input_len(), hooksOf(p).output_len()]).toEqual([0, 480]);
    p.port.deliver({ type: 'setEnabled', value: false });
    const during = ramp(BLOCK * 4, 10_000);
    expect(render(p, during)).toEqual(during);
    expect([hooksOf(p).input_len(), hooksOf(p).output_len()]).toEqual([0, 480]);
    p.port.deliver({ type: 'setEnabled', value: true });
    const after = ramp(BLOCK * 15, 20_000);
    const output = render(p, after);
    expect(output.subarray(0, 480)).toEqual(before.subarray(before.length - 480));
    expect(output.subarray(480)).toEqual(after.subarray(0, after.length - 480));
  });

  it.each([
    ['another type', { type: 'setGain', value: false }, true],
    ['no object', 'setEnabled', true],
    ['null', null, true],
    ['"setEnabled" without value', { type: 'setEnabled' }, false],
    ['"setEnabled" with a truthy value', { type: 'setEnabled', value: 1 }, true],
  ] as const)('message with %s: processing %s', (_case, message, processing) => {
    const p = processor(identityDenoiser());
    p.port.deliver(message);
    const input = ramp(BLOCK * 8);
    const output = render(p, input);
    if (processing) expect(output.subarray(480)).toEqual(input.subarray(0, input.length - 480));
    else expect(output).toEqual(input);
  });

  it('without an input the output stays as delivered and the module is not called', () => {
    const p = processor(identityDenoiser());
    const out = new Float32Array(BLOCK);
    expect(p.process([[]], [[out]], {})).toBe(true);
    expect(p.process([], [[out]], {})).toBe(true);
    expect(out.every((v) => v === 0)).toBe(true);
    expect(hooksOf(p).input_len()).toBe(0);
  });

  it('without an output channel it only keeps running', () => {
    const p = processor(identityDenoiser());
    expect(p.process([[new Float32Array(BLOCK)]], [[]], {})).toBe(true);
    expect(p.process([[new Float32Array(BLOCK)]], [], {})).toBe(true);
    expect(hooksOf(p).input_len()).toBe(0);
  });
});

describe('handing the output over', () => {
  const chunksOf = (p: WorkletProcessor) => p.port.posted.filter((m): m is Float32Array => m instanceof Float32Array);

  it.each([
    ['processing', identityDenoiser(), true],
    ['switched off', identityDenoiser(), false],
    ['without a module', undefined, true],
  ] as const)('%s: posts the output in chunks of the asked size, in order, until told to stop', (_case, wasm, enabled) => {
    const p = processor(wasm);
    p.port.deliver({ type: 'setEnabled', value: enabled });
    p.port.deliver({ type: 'handOver', samples: 1920 });
    const input = ramp(BLOCK * 40);
    const output = render(p, input);
    const chunks = chunksOf(p);
    expect(chunks).toHaveLength(Math.floor(output.length / 1920));
    expect(chunks.every((c) => c.length === 1920)).toBe(true);
    expect(Float32Array.from(chunks.flatMap((c) => [...c]))).toEqual(output.subarray(0, chunks.length * 1920));

    p.port.deliver({ type: 'handOver', samples: 0 });
    render(p, ramp(BLOCK * 40));
    expect(chunksOf(p)).toHaveLength(chunks.length);
  });

  it.each([
    ['no count', { type: 'handOver' }],
    ['a fraction', { type: 'handOver', samples: 1.5 }],
    ['a negative count', { type: 'handOver', samples: -128 }],
    ['a text', { type: 'handOver', samples: '1920' }],
  ])('with %s hands nothing over and processes as before', (_case, message) => {
    const p = processor(identityDenoiser());
    p.port.deliver(message);
    const input = ramp(BLOCK * 30);
    const output = render(p, input);
    expect(chunksOf(p)).toEqual([]);
    expect(output.subarray(480)).toEqual(input.subarray(0, input.length - 480));
  });
});

describe('with the shipped denoiser', () => {
  it('says it runs, starts with 480 zeros and always returns true', () => {
    const p = processor(shippedDenoiser());
    expect(p.port.posted).toEqual([{ type: 'ready', value: true }]);
    const input = ramp(BLOCK * 30);
    const output = render(p, input);
    expect(output.subarray(0, 480).every((v) => v === 0)).toBe(true);
    expect(output.some((v) => Number.isNaN(v))).toBe(false);
    expect(output.subarray(480).some((v) => v !== 0)).toBe(true);
  });
});
