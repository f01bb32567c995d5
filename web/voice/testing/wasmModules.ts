// WebAssembly modules for the worklet's tests: the built ones (the shipped denoiser and the
// wrapper around an identity stand-in, from scripts/build-denoiser.sh), and small modules written
// here byte by byte for the cases the real one never shows.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
const SHIPPED = join(HERE, '../../public/wasm/audio-native.wasm');
const IDENTITY = join(HERE, '../../../build/denoiser/audio-native-identity.wasm');

function builtModule(path: string): WebAssembly.Module {
  if (!existsSync(path)) throw new Error(`${path} is missing: run scripts/build.sh (or scripts/build-denoiser.sh)`);
  return new WebAssembly.Module(readFileSync(path));
}

export const shippedDenoiser = () => builtModule(SHIPPED);
/** The wrapper around a denoiser that returns its frames unchanged, with the test exports. */
export const identityDenoiser = () => builtModule(IDENTITY);

function uleb(value: number): number[] {
  const bytes: number[] = [];
  do {
    let byte = value & 0x7f;
    value >>>= 7;
    if (value !== 0) byte |= 0x80;
    bytes.push(byte);
  } while (value !== 0);
  return bytes;
}

/** Signed LEB128 for the small non-negative constants used here. */
function i32Const(value: number): number[] {
  const bytes: number[] = [];
  for (;;) {
    const byte = value & 0x7f;
    value >>= 7;
    if (value === 0 && (byte & 0x40) === 0) {
      bytes.push(byte);
      return [0x41, ...bytes];
    }
    bytes.push(byte | 0x80);
  }
}

const vec = (items: number[][]) => [...uleb(items.length), ...items.flat()];
const section = (id: number, body: number[]) => [id, ...uleb(body.length), ...body];
const name = (text: string) => {
  const bytes = [...new TextEncoder().encode(text)];
  return [...uleb(bytes.length), ...bytes];
};
const body = (code: number[]) => {
  const bytes = [0x00, ...code, 0x0b];
  return [...uleb(bytes.length), ...bytes];
};

const INPUT_AT = 0;
const OUTPUT_AT = 512;
const UNREACHABLE = 0x00;
const MEMORY_SIZE = [0x3f, 0x00];
const MEMORY_GROW = [0x40, 0x00];
const I32_EQ = 0x46;
const IF_VOID = [0x04, 0x40];
const END = 0x0b;
const DROP = 0x1a;
const MEMORY_COPY = [0xfc, 0x0a, 0x00, 0x00];

/**
 * A module with the denoiser's exports whose process_block copies the input block to the output
 * block; `growOnFirstBlock` makes its first call grow the memory by one page before copying, as
 * a denoiser that allocates on its first frames does; `failingInit` makes init trap.
 */
export function handwrittenModule(options: { growOnFirstBlock?: boolean; failingInit?: boolean }): WebAssembly.Module {
  const grow = options.growOnFirstBlock
    ? [...MEMORY_SIZE, ...i32Const(1), I32_EQ, ...IF_VOID, ...i32Const(1), ...MEMORY_GROW, DROP, END]
    : [];
  const copy = [...i32Const(OUTPUT_AT), ...i32Const(INPUT_AT), ...i32Const(128 * 4), ...MEMORY_COPY];
  const bytes = [
    ...[0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00],
    ...section(1, vec([[0x60, 0x00, 0x00], [0x60, 0x00, 0x01, 0x7f]])),
    ...section(3, vec([[0], [1], [1], [0]])),
    ...section(5, vec([[0x00, 0x01]])),
    ...section(
      7,
      vec([
        [...name('memory'), 0x02, 0],
        [...name('init'), 0x00, 0],
        [...name('input_ptr'), 0x00, 1],
        [...name('output_ptr'), 0x00, 2],
        [...name('process_block'), 0x00, 3],
      ]),
    ),
    ...section(
      10,
      vec([
        body(options.failingInit ? [UNREACHABLE] : []),
        body(i32Const(INPUT_AT)),
        body(i32Const(OUTPUT_AT)),
        body([...grow, ...copy]),
      ]),
    ),
  ];
  return new WebAssembly.Module(new Uint8Array(bytes));
}
