// The microphone as the host takes it: 48 kHz mono little-endian int16, cut into 10 ms frames of
// 480 samples and sent four frames to a message, whatever block sizes the audio thread hands over.
// Each message costs the page and the host a command and its answer, which cost more than the
// samples in it: four frames (40 ms) halve that cost against two for 20 ms more delay.

export const PCM_SAMPLE_RATE = 48_000;
export const FRAME_SAMPLES = 480;
export const FRAMES_PER_MESSAGE = 4;
export const MESSAGE_SAMPLES = FRAME_SAMPLES * FRAMES_PER_MESSAGE;

/** One float sample (-1..1) as int16: clipped at full scale, silence for anything not a number. */
export function toInt16(sample: number): number {
  if (!Number.isFinite(sample)) return sample > 0 ? 32767 : sample < 0 ? -32768 : 0;
  const clipped = Math.max(-1, Math.min(1, sample));
  return Math.round(clipped < 0 ? clipped * 32768 : clipped * 32767);
}

/** Collects float blocks of any size and hands back whole messages of int16 frames. */
export class PcmFramer {
  private pending = new Int16Array(MESSAGE_SAMPLES);
  private filled = 0;

  push(block: Float32Array): Int16Array[] {
    const ready: Int16Array[] = [];
    for (let i = 0; i < block.length; i++) {
      this.pending[this.filled++] = toInt16(block[i]!);
      if (this.filled === MESSAGE_SAMPLES) {
        ready.push(this.pending);
        this.pending = new Int16Array(MESSAGE_SAMPLES);
        this.filled = 0;
      }
    }
    return ready;
  }

  /** Samples held back until their message is complete. */
  get buffered(): number {
    return this.filled;
  }
}

const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const BASE64_CODES = Uint8Array.from(BASE64, (c) => c.charCodeAt(0));
const PAD = '='.charCodeAt(0);
const LITTLE_ENDIAN = new Uint8Array(new Int16Array([1]).buffer)[0] === 1;
const latin1 = new TextDecoder('latin1');

/** The samples as little-endian bytes: their own memory where the machine is little-endian. */
function littleEndianBytes(samples: Int16Array): Uint8Array {
  if (LITTLE_ENDIAN) return new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
  const bytes = new Uint8Array(samples.length * 2);
  const view = new DataView(bytes.buffer);
  samples.forEach((sample, i) => view.setInt16(i * 2, sample, true));
  return bytes;
}

/**
 * Base64 of the samples as little-endian int16, whatever the machine's byte order. Written out
 * by table: the microphone sends dozens of messages a second, and building a string for `btoa`
 * cost the page more than the rest of a message's way to the host.
 */
export function int16ToBase64(samples: Int16Array): string {
  const bytes = littleEndianBytes(samples);
  const out = new Uint8Array(Math.ceil(bytes.length / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < bytes.length; i += 3) {
    const n = (bytes[i]! << 16) | (bytes[i + 1]! << 8) | bytes[i + 2]!;
    out[o++] = BASE64_CODES[n >> 18]!;
    out[o++] = BASE64_CODES[(n >> 12) & 63]!;
    out[o++] = BASE64_CODES[(n >> 6) & 63]!;
    out[o++] = BASE64_CODES[n & 63]!;
  }
  if (i < bytes.length) {
    const two = i + 1 < bytes.length;
    const n = (bytes[i]! << 16) | ((two ? bytes[i + 1]! : 0) << 8);
    out[o++] = BASE64_CODES[n >> 18]!;
    out[o++] = BASE64_CODES[(n >> 12) & 63]!;
    out[o++] = two ? BASE64_CODES[(n >> 6) & 63]! : PAD;
    out[o++] = PAD;
  }
  return latin1.decode(out);
}
