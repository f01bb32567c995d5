// Test audio made at test time (none is kept in the repository): speech from espeak-ng, white
// noise from sox, both as 48 kHz mono floats, and the 16-bit WAV files the web view decodes.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const RATE = 48_000;

export const SENTENCES = [
  'The quick brown fox jumps over the lazy dog.',
  'Noise suppression keeps the voice and removes the steady hiss of the room.',
  'Please join the voice channel when you are ready to talk.',
];

function floats(bytes) {
  return new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
}

/** Spoken text at 48 kHz, peak-normalised to -3 dBFS. */
export function speech(text = SENTENCES.join(' ')) {
  const dir = mkdtempSync(join(tmpdir(), 'vostral-speech-'));
  try {
    const wav = join(dir, 'speech.wav');
    execFileSync('espeak-ng', ['-w', wav, text]);
    return floats(execFileSync('sox', [wav, '-r', String(RATE), '-c', '1', '-t', 'f32', '-', 'gain', '-n', '-3'], { maxBuffer: 1 << 30 }));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** White noise at 48 kHz with the given peak amplitude; the same samples on every call. */
export function whiteNoise(seconds, amplitude) {
  return floats(
    execFileSync('sox', ['-R', '-n', '-r', String(RATE), '-c', '1', '-t', 'f32', '-', 'synth', String(seconds), 'whitenoise', 'vol', String(amplitude)], {
      maxBuffer: 1 << 30,
    }),
  );
}

/** `a` with `b` added sample by sample (as long as `a`; `b` repeats). */
export function mix(a, b) {
  return a.map((v, i) => v + b[i % b.length]);
}

/** `samples` repeated to the given length. */
export function loop(samples, length) {
  const out = new Float32Array(length);
  for (let at = 0; at < length; at += samples.length) out.set(samples.subarray(0, Math.min(samples.length, length - at)), at);
  return out;
}

/** The samples as they come back from 16-bit PCM: rounded to multiples of 1/32768, clipped. */
export function quantise16(samples) {
  // + 0 turns a rounded -0 into the 0 that a decoder gives for a zero sample.
  return samples.map((v) => Math.max(-32768, Math.min(32767, Math.round(v * 32768))) / 32768 + 0);
}

/** A 16-bit mono WAV file of the samples (quantised as quantise16 does). */
export function wav16(samples, rate = RATE) {
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((v, i) => data.writeInt16LE(Math.max(-32768, Math.min(32767, Math.round(v * 32768))), i * 2));
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVE', 8);
  header.write('fmt ', 12);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}
