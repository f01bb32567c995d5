// The microphone's samples as the host takes them: int16 with clipping, four 10 ms frames to a
// message whatever block sizes arrive, little-endian Base64.
import { describe, expect, it } from 'vitest';
import { FRAME_SAMPLES, FRAMES_PER_MESSAGE, PcmFramer, int16ToBase64, toInt16 } from './pcmFraming';

describe('toInt16', () => {
  it.each([
    [0, 0],
    [0.5, 16384],
    [-0.5, -16384],
    [1, 32767],
    [-1, -32768],
    [1.7, 32767],
    [-3, -32768],
    [Infinity, 32767],
    [-Infinity, -32768],
    [NaN, 0],
    [1 / 32767, 1],
  ])('%s -> %s', (sample, expected) => {
    expect(toInt16(sample)).toBe(expected);
  });
});

describe('PcmFramer', () => {
  const signal = (length: number) => Float32Array.from({ length }, (_, i) => Math.sin(i * 0.05) * 1.2);
  const message = FRAME_SAMPLES * FRAMES_PER_MESSAGE;

  it.each([[[128]], [[127, 129]], [[1]], [[1920]], [[1000, 3, 500]], [[4096]], [[441, 480]]])(
    'blocks of %j: whole messages of 1920 samples, in order, the rest held back',
    (sizes) => {
      const input = signal(5000);
      const framer = new PcmFramer();
      const out: Int16Array[] = [];
      let read = 0;
      for (let turn = 0; read < input.length; turn++) {
        const size = Math.min(sizes[turn % sizes.length]!, input.length - read);
        out.push(...framer.push(input.subarray(read, read + size)));
        read += size;
      }
      expect(out.every((m) => m.length === message)).toBe(true);
      expect(out).toHaveLength(Math.floor(input.length / message));
      const joined = Int16Array.from(out.flatMap((m) => [...m]));
      expect(joined).toEqual(Int16Array.from(input.subarray(0, joined.length), toInt16));
      expect(framer.buffered).toBe(input.length % message);
    },
  );

  it('hands out a fresh array for every message', () => {
    const framer = new PcmFramer();
    const [first] = framer.push(new Float32Array(message).fill(0.5));
    const [second] = framer.push(new Float32Array(message).fill(-0.5));
    expect(first![0]).toBe(16384);
    expect(second![0]).toBe(-16384);
  });
});

describe('int16ToBase64', () => {
  it.each([
    [[], ''],
    [[1], 'AQA='],
    [[-1, 256], '//8AAQ=='],
    [[32767, -32768], '/38AgA=='],
    [[1, 2, 3], 'AQACAAMA'],
  ])('%j -> %s', (samples, expected) => {
    expect(int16ToBase64(Int16Array.from(samples))).toBe(expected);
  });

  it('reads a view as its own samples, not its whole buffer', () => {
    const whole = Int16Array.from([9, 1, 2, 3, 9]);
    expect(int16ToBase64(whole.subarray(1, 4))).toBe('AQACAAMA');
  });

  it('carries a whole message', () => {
    const samples = Int16Array.from({ length: 960 }, (_, i) => (i * 77) % 65536 - 32768);
    const bytes = Uint8Array.from(atob(int16ToBase64(samples)), (c) => c.charCodeAt(0));
    expect(new Int16Array(bytes.buffer)).toEqual(samples);
  });
});
