// The noise suppressor's worklet (web/public/audio-worklet.js) in a stand-in of the audio
// thread's scope, with small hand-written modules; the built modules' cases are in
// audioWorklet.built.test.ts.
import { describe, expect, it } from 'vitest';
import { handwrittenModule } from './testing/wasmModules';
import { BLOCK, loadWorklet, render } from './testing/workletScope';
import { processor, ramp } from './testing/noiseSuppressor';

describe('registration', () => {
  it('registers one processor, "noise-suppressor", of the class NoiseSuppressor', () => {
    const registered = loadWorklet();
    expect([...registered.keys()]).toEqual(['noise-suppressor']);
    expect(registered.get('noise-suppressor')?.name).toBe('NoiseSuppressor');
  });
});

describe('without a module', () => {
  it('passes audio through, says it does not run, and keeps running', () => {
    const p = processor();
    expect(p.port.posted).toEqual([{ type: 'ready', value: false }]);
    const input = ramp(BLOCK * 5);
    expect(render(p, input)).toEqual(input);
  });

  it('a module whose init traps: pass-through for good', () => {
    const p = processor(handwrittenModule({ failingInit: true }));
    expect(p.port.posted).toEqual([{ type: 'ready', value: false }]);
    const input = ramp(BLOCK * 3);
    expect(render(p, input)).toEqual(input);
  });
});

describe('a module that grows its memory inside process_block', () => {
  it('is read through fresh views after the call: no throw, no NaN, no lost block', () => {
    const p = processor(handwrittenModule({ growOnFirstBlock: true }));
    expect(p.port.posted).toEqual([{ type: 'ready', value: true }]);
    const input = ramp(BLOCK * 4);
    let output: Float32Array = new Float32Array(0);
    expect(() => {
      output = render(p, input);
    }).not.toThrow();
    expect(output.some((v) => Number.isNaN(v))).toBe(false);
    // The module copies its input block to its output block: the first block too.
    expect(output).toEqual(input);
    const exports = (p as unknown as { exports: { memory: WebAssembly.Memory } }).exports;
    expect(exports.memory.buffer.byteLength).toBe(2 * 65536);
  });
});
