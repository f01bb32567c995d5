// The denoiser module as it ships (web/public/wasm/audio-native.wasm), the wrapper around an
// identity denoiser (output n must be input n - 480, bit for bit), and the native build of the
// same sources. Run: node --test denoiser/tests/ (after scripts/build.sh).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { before, describe, it } from 'node:test';

import { mix, speech, whiteNoise } from '../testing/audio.mjs';
import {
  BLOCK,
  FRAME,
  IDENTITY_MODULE_PATH,
  MODULE_PATH,
  NATIVE_IDENTITY_PATH,
  PROBED_MODULE_PATH,
  PAGE,
  bestLag,
  blockViews,
  built,
  compileModule,
  denoise,
  firstDifference,
  instantiate,
  memoryLimits,
  nativeOutput,
  rms,
  runBlocks,
  runsFrame,
} from '../testing/harness.mjs';

/** Distinct samples within -1..1, different for every offset. */
function signal(length, offset = 0) {
  return Float32Array.from({ length }, (_, i) => Math.sin((i + offset) * 0.013) * 0.4 + (((i + offset) * 7919) % 101) / 2000 - 0.025);
}

const allZero = (samples) => samples.every((v) => Object.is(v, 0));

describe('the shipped module', () => {
  let module;
  before(() => {
    module = compileModule(MODULE_PATH);
  });

  it('imports nothing and exports exactly memory, init, input_ptr, output_ptr and process_block', () => {
    assert.deepEqual(WebAssembly.Module.imports(module), []);
    assert.deepEqual(WebAssembly.Module.exports(module), [
      { name: 'memory', kind: 'memory' },
      { name: 'init', kind: 'function' },
      { name: 'input_ptr', kind: 'function' },
      { name: 'output_ptr', kind: 'function' },
      { name: 'process_block', kind: 'function' },
    ]);
  });

  it('starts with 18 pages of memory and declares no maximum', () => {
    assert.deepEqual(memoryLimits(readFileSync(built(MODULE_PATH))), { min: 18, max: null });
    assert.equal(instantiate(module).memory.buffer.byteLength, 18 * PAGE);
  });

  it('process_block before init does nothing', () => {
    const exports = instantiate(module);
    const before = new Uint8Array(exports.memory.buffer).slice();
    const { input, output } = blockViews(exports);
    input.set(signal(BLOCK));
    output.fill(0.25);
    const written = new Uint8Array(exports.memory.buffer).slice();
    exports.process_block();
    assert.deepEqual(new Uint8Array(exports.memory.buffer), written);
    assert.notDeepEqual(written, before);
    assert.ok(output.every((v) => v === 0.25));
  });

  it('keeps the block addresses for the life of the instance', () => {
    const exports = instantiate(module);
    const addresses = [exports.input_ptr(), exports.output_ptr()];
    exports.init();
    runBlocks(exports, signal(BLOCK * 20));
    exports.init();
    assert.deepEqual([exports.input_ptr(), exports.output_ptr()], addresses);
    assert.ok(Math.abs(addresses[0] - addresses[1]) >= BLOCK * 4);
  });

  it('hands out 480 zeros first, after init and again after a second init', () => {
    const exports = instantiate(module);
    const loud = signal(BLOCK * 30);
    exports.init();
    const first = runBlocks(exports, loud);
    assert.ok(allZero(first.subarray(0, FRAME)));
    assert.ok(!allZero(first.subarray(FRAME)));
    exports.init();
    const second = runBlocks(exports, loud);
    assert.ok(allZero(second.subarray(0, FRAME)));
    // A second init starts a fresh denoiser: the same input gives the same output.
    assert.equal(firstDifference(first, second), -1);
  });

  it('never grows its memory over 1,000 init calls', () => {
    const exports = instantiate(module);
    const buffer = exports.memory.buffer;
    for (let i = 0; i < 1000; i++) exports.init();
    assert.equal(exports.memory.buffer, buffer);
    assert.equal(buffer.byteLength, 18 * PAGE);
  });

  it('never grows its memory over 100,000 blocks after init (the audio path allocates nothing new)', () => {
    const exports = instantiate(module);
    exports.init();
    const buffer = exports.memory.buffer;
    const { input, output } = blockViews(exports);
    const noise = signal(BLOCK * 1000);
    for (let call = 0; call < 100_000; call++) {
      input.set(noise.subarray((call % 1000) * BLOCK, (call % 1000 + 1) * BLOCK));
      exports.process_block();
      if (exports.memory.buffer !== buffer) assert.fail(`the memory grew on call ${call + 1}`);
    }
    assert.equal(output.length, BLOCK);
    assert.ok(output.every(Number.isFinite));
  });
});

describe('the module with an allocation probe', () => {
  it('reserves in init everything the audio path will allocate: the heap mark never moves after it', () => {
    const exports = instantiate(compileModule(PROBED_MODULE_PATH));
    exports.init();
    const mark = exports.heap_high_water();
    assert.ok(mark > 0);
    const input = signal(BLOCK * 1000);
    for (let round = 0; round < 20; round++) {
      runBlocks(exports, input);
      assert.equal(exports.heap_high_water(), mark, `after ${(round + 1) * 1000} blocks`);
    }
  });

  it('repeated init reuses the blocks it freed', () => {
    const exports = instantiate(compileModule(PROBED_MODULE_PATH));
    for (let i = 0; i < 10; i++) exports.init();
    const mark = exports.heap_high_water();
    for (let i = 0; i < 1000; i++) exports.init();
    assert.equal(exports.heap_high_water(), mark);
  });
});

describe('the shipped module on speech and noise', () => {
  let talk;
  let noise;
  before(() => {
    talk = speech();
    noise = whiteNoise(5, 0.1);
  });

  it('is bit for bit the native build of the same sources', () => {
    const input = mix(talk, noise);
    assert.equal(firstDifference(denoise(input), nativeOutput(input)), -1);
  });

  it('delays speech by 960 samples: 480 of the wrapper and 480 of the denoiser', () => {
    const output = denoise(talk);
    assert.equal(bestLag(talk.subarray(0, 4 * 48_000), output.subarray(0, 4 * 48_000 + 2000), 2000), 960);
  });

  it('cuts steady white noise by more than 20 dB', () => {
    const output = denoise(noise);
    // The first second lets the denoiser settle on the noise.
    const cutDb = 20 * Math.log10(rms(output.subarray(48_000, noise.length)) / rms(noise.subarray(48_000)));
    assert.ok(cutDb < -20, `cut ${cutDb.toFixed(1)} dB`);
  });
});

describe('the wrapper around an identity denoiser', () => {
  let module;
  before(() => {
    module = compileModule(IDENTITY_MODULE_PATH);
  });

  it('hands out input n - 480 as output n, bit for bit', () => {
    const exports = instantiate(module);
    exports.init();
    const input = signal(BLOCK * 150 + 77);
    const output = runBlocks(exports, input);
    assert.ok(allZero(output.subarray(0, FRAME)));
    assert.equal(firstDifference(output.subarray(FRAME), input.subarray(0, output.length - FRAME)), -1);
  });

  it('runs a frame on calls 4, 8, 12 and 15, then every 15 calls alike, and keeps the ring invariant', () => {
    const exports = instantiate(module);
    exports.init();
    assert.deepEqual([exports.input_len(), exports.output_len()], [0, FRAME]);
    const framesOn = [];
    runBlocks(exports, signal(BLOCK * 60), (call) => {
      const frames = exports.frames_last_call();
      assert.ok(frames <= 1, `call ${call} ran ${frames} frames`);
      if (frames === 1) framesOn.push(call);
      assert.equal(frames === 1, runsFrame(call), `call ${call}`);
      assert.equal(exports.input_len() + exports.output_len(), FRAME, `call ${call}`);
      assert.ok(exports.input_len() < FRAME);
      if (call % 15 === 0) assert.deepEqual([exports.input_len(), exports.output_len()], [0, FRAME]);
    });
    assert.deepEqual(framesOn.slice(0, 4), [4, 8, 12, 15]);
    assert.deepEqual(framesOn, [4, 8, 12, 15, 19, 23, 27, 30, 34, 38, 42, 45, 49, 53, 57, 60]);
  });

  it('a second init starts again with 480 zeros and empty input', () => {
    const exports = instantiate(module);
    exports.init();
    runBlocks(exports, signal(BLOCK * 7));
    exports.init();
    assert.deepEqual([exports.input_len(), exports.output_len()], [0, FRAME]);
    const input = signal(BLOCK * 10, 999);
    const output = runBlocks(exports, input);
    assert.ok(allZero(output.subarray(0, FRAME)));
    assert.equal(firstDifference(output.subarray(FRAME), input.subarray(0, output.length - FRAME)), -1);
  });

  it('is the same natively, under AddressSanitizer and UBSan', () => {
    const input = signal(BLOCK * 333 + 5);
    const output = nativeOutput(input, NATIVE_IDENTITY_PATH);
    assert.equal(output.length, Math.ceil(input.length / BLOCK) * BLOCK);
    assert.ok(allZero(output.subarray(0, FRAME)));
    assert.equal(firstDifference(output.subarray(FRAME), input.subarray(0, output.length - FRAME)), -1);
  });
});
