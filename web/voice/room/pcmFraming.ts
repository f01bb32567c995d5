// The microphone as the host takes it: 48 kHz mono little-endian int16, cut into 10 ms frames of
// 480 samples and sent two frames to a message, whatever block sizes the audio thread hands over.

export const PCM_SAMPLE_RATE = 48_000;
export const FRAME_SAMPLES = 480;
export const FRAMES_PER_MESSAGE = 2;
const MESSAGE_SAMPLES = FRAME_SAMPLES * FRAMES_PER_MESSAGE;

/** One float sample (-1..1) as int16: clipped at full scale, silence for anything not a number. */
export function toInt16(sample: number): number {
  if (!Number.isFinite(sample)) return sample > 0 ? 32767 : sample < 0 ? -32768 : 0;
  const clipped = Math.max(-1, Math.min(1, sample));
  return Math.round(clipped < 0 ? clipped * 32768 : clipped * 32767);
}

/** Collects float blocks of any size and hands back whole messages of two int16 frames. */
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

/** Base64 of the samples as little-endian int16, whatever the machine's byte order. */
export function int16ToBase64(samples: Int16Array): string {
  const bytes = new Uint8Array(samples.length * 2);
  const view = new DataView(bytes.buffer);
  samples.forEach((sample, i) => view.setInt16(i * 2, sample, true));
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}
