// Where each processed microphone track comes from: the audio graph node whose output is the
// track's sound, in its own context. A reader in the same page taps that node directly rather
// than playing the track into a second audio context, whose hop between the two contexts' clocks
// buffers sound and lets the delay grow.

export interface ProcessedOutput {
  readonly context: AudioContext;
  /** Its first output is the processed sound the track carries. */
  readonly node: AudioNode;
  /**
   * Hands the node's output to `onChunk` in chunks of `samples` from inside its own processor,
   * where it can (the noise suppressor): no further node is needed on the audio thread. Answers
   * the stop.
   */
  readonly handOver?: (samples: number, onChunk: (chunk: Float32Array) => void) => () => void;
}

const outputs = new WeakMap<MediaStreamTrack, ProcessedOutput>();

export function registerProcessedOutput(track: MediaStreamTrack, output: ProcessedOutput): void {
  outputs.set(track, output);
}

export function forgetProcessedOutput(track: MediaStreamTrack): void {
  outputs.delete(track);
}

/** The node behind a processed track, or null for any other track (or once it is cleaned up). */
export function processedOutputOf(track: MediaStreamTrack): ProcessedOutput | null {
  return outputs.get(track) ?? null;
}
