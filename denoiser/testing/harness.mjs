// Runs the denoiser module (and its native build) the way the worklet does: init, then one
// 128-sample block at a time through the two blocks in the module's memory.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const MODULE_PATH = resolve(REPO, 'web/public/wasm/audio-native.wasm');
export const IDENTITY_MODULE_PATH = resolve(REPO, 'build/denoiser/audio-native-identity.wasm');
export const PROBED_MODULE_PATH = resolve(REPO, 'build/denoiser/audio-native-probed.wasm');
export const NATIVE_PATH = resolve(REPO, 'build/denoiser/denoise_stream');
export const NATIVE_IDENTITY_PATH = resolve(REPO, 'build/denoiser/denoise_stream_identity');

export const BLOCK = 128;
export const FRAME = 480;
export const PAGE = 65536;

export function built(path) {
  if (!existsSync(path)) throw new Error(`${path} is missing: run scripts/build.sh (or scripts/build-denoiser.sh)`);
  return path;
}

export function compileModule(path = MODULE_PATH) {
  return new WebAssembly.Module(readFileSync(built(path)));
}

export function instantiate(module) {
  return new WebAssembly.Instance(module, {}).exports;
}

/** The two block views on the module's current memory buffer. */
export function blockViews(exports) {
  const buffer = exports.memory.buffer;
  return {
    input: new Float32Array(buffer, exports.input_ptr(), BLOCK),
    output: new Float32Array(buffer, exports.output_ptr(), BLOCK),
  };
}

/**
 * Streams the samples through an initialised module, the last block padded with zeros; answers
 * the output, as long as the input rounded up to whole blocks. `onCall(callNumber)` runs after
 * every call (1 = the first after init).
 */
export function runBlocks(exports, samples, onCall) {
  const blocks = Math.ceil(samples.length / BLOCK);
  const out = new Float32Array(blocks * BLOCK);
  let views = blockViews(exports);
  for (let b = 0; b < blocks; b++) {
    if (views.input.buffer !== exports.memory.buffer) views = blockViews(exports);
    views.input.fill(0);
    views.input.set(samples.subarray(b * BLOCK, (b + 1) * BLOCK));
    exports.process_block();
    if (views.output.buffer !== exports.memory.buffer) views = blockViews(exports);
    out.set(views.output, b * BLOCK);
    onCall?.(b + 1);
  }
  return out;
}

/** A fresh instance of the module, initialised, with the samples streamed through it. */
export function denoise(samples, module = compileModule()) {
  const exports = instantiate(module);
  exports.init();
  return runBlocks(exports, samples);
}

/** Whether call `call` after init completes a frame (calls 4, 8, 12 and 15 of every 15). */
export function runsFrame(call) {
  return Math.floor((call * BLOCK) / FRAME) > Math.floor(((call - 1) * BLOCK) / FRAME);
}

/** The native build of the same sources: samples in, output out (whole blocks). */
export function runNative(samples, binary = NATIVE_PATH, args = []) {
  const result = spawnSync(built(binary), args, {
    input: Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength),
    maxBuffer: 1 << 30,
  });
  if (result.status !== 0) throw new Error(`${binary} failed (${result.status}): ${result.stderr}`);
  return result.stdout;
}

export function nativeOutput(samples, binary = NATIVE_PATH) {
  const bytes = runNative(samples, binary);
  return new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
}

function readUleb(bytes, at) {
  let value = 0;
  let shift = 0;
  for (;;) {
    const byte = bytes[at++];
    value += (byte & 0x7f) * 2 ** shift;
    shift += 7;
    if ((byte & 0x80) === 0) return [value, at];
  }
}

/** The limits of the module's own memory, read from its memory section: {min, max} in pages. */
export function memoryLimits(bytes) {
  let at = 8;
  while (at < bytes.length) {
    const id = bytes[at];
    const [size, bodyAt] = readUleb(bytes, at + 1);
    if (id === 5) {
      let [count, p] = readUleb(bytes, bodyAt);
      if (count !== 1) throw new Error(`${count} memories`);
      const flags = bytes[p++];
      const [min, afterMin] = readUleb(bytes, p);
      const max = flags & 1 ? readUleb(bytes, afterMin)[0] : null;
      return { min, max };
    }
    at = bodyAt + size;
  }
  return null;
}

/** Bit-for-bit equality of two float arrays: the index of the first difference, or -1. */
export function firstDifference(a, b) {
  if (a.length !== b.length) return Math.min(a.length, b.length);
  const x = new Uint32Array(a.buffer, a.byteOffset, a.length);
  const y = new Uint32Array(b.buffer, b.byteOffset, b.length);
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return i;
  return -1;
}

export function rms(samples) {
  let sum = 0;
  for (const v of samples) sum += v * v;
  return Math.sqrt(sum / samples.length);
}

/** The lag (0..maxLag) at which `output` best matches `input` (normalised cross-correlation). */
export function bestLag(input, output, maxLag) {
  let best = -1;
  let bestScore = -Infinity;
  for (let lag = 0; lag <= maxLag; lag++) {
    let dot = 0;
    let energy = 0;
    for (let i = lag; i < output.length && i - lag < input.length; i++) {
      dot += output[i] * input[i - lag];
      energy += output[i] * output[i];
    }
    const score = energy > 0 ? dot / Math.sqrt(energy) : 0;
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}
