// The noise suppressor's processor in the stand-in audio scope, and a test signal, shared by the
// worklet's tests with hand-written modules and those with the built ones.
import { loadWorklet, type WorkletProcessor } from './workletScope';

const NoiseSuppressor = loadWorklet().get('noise-suppressor');

export function processor(wasmModule?: WebAssembly.Module): WorkletProcessor {
  if (!NoiseSuppressor) throw new Error('"noise-suppressor" is not registered');
  return new NoiseSuppressor(wasmModule ? { processorOptions: { wasmModule } } : {});
}

/** A test signal: every sample distinct and within -1..1. */
export function ramp(length: number, offset = 0): Float32Array {
  return Float32Array.from({ length }, (_, i) => Math.sin((i + offset) * 0.01) * 0.5 + (i % 7) * 1e-3);
}
