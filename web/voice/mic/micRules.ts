// The microphone pipeline's rules as plain functions: capture constraints, the resampling
// warning, the suppression meter's arithmetic and the device picker's labels.

/** The rate of the pipeline's audio graph: the denoiser's frames are 10 ms at 48 kHz. */
export const PIPELINE_SAMPLE_RATE = 48_000;
/** Window of the level analyser and the meter's analysers (about 43 ms at 48 kHz). */
export const ANALYSER_FFT_SIZE = 2048;
export const MONITOR_GAIN = 0.8;
/** How often the suppression meter measures. */
export const METER_INTERVAL_MS = 50;
/** Below this raw level the user counts as silent and the meter skips the tick. */
export const METER_SILENCE_RMS = 0.006;
/** The meter keeps the latest measurements only. */
export const METER_MAX_MEASUREMENTS = 200;
/** Floor of the processed level, so that full suppression gives a finite cut. */
const METER_PROCESSED_FLOOR = 0.000001;
/**
 * How long the pipeline waits for the suppressor to say that its module runs. A processor whose
 * module failed passes audio through; without the wait the record would claim suppression.
 */
export const SUPPRESSOR_READY_TIMEOUT_MS = 1000;

export const WORKLET_URL = '/audio-worklet.js';
export const DENOISER_MODULE_URL = '/wasm/audio-native.wasm';
export const SUPPRESSOR_PROCESSOR = 'noise-suppressor';

export const LOG_CONSTRAINED_CAPTURE_FAILED =
  '[mic] constrained getUserMedia failed, retrying with minimal constraints';
export const LOG_SUPPRESSOR_UNAVAILABLE = '[mic] RNNoise WASM unavailable, passing audio through unprocessed';

export interface DenoiseStats {
  micSampleRate: number | null;
  applied: boolean;
  speechFrames: number;
  meanCutDb: number;
  pctCutOver10dB: number;
}

/** The first request: the browser's own speech processing off, one channel, the chosen device. */
export function captureConstraints(deviceId: string | null): MediaTrackConstraints {
  return {
    echoCancellation: { ideal: false },
    noiseSuppression: { ideal: false },
    autoGainControl: { ideal: false },
    channelCount: { ideal: 1 },
    ...(deviceId !== null ? { deviceId: { exact: deviceId } } : {}),
  };
}

/** The retry: only the exact device, or any microphone. */
export function minimalConstraints(deviceId: string | null): MediaTrackConstraints | true {
  return deviceId !== null ? { deviceId: { exact: deviceId } } : true;
}

/** The warning logged when the device's rate is known and differs from the graph's, else null. */
export function resampleWarning(deviceRate: number | null, contextRate: number): string | null {
  if (deviceRate === null || deviceRate === contextRate) return null;
  return `[mic] device runs at ${deviceRate} Hz, resampling to ${contextRate} Hz for RNNoise`;
}

/** The sample rate a captured track reports, or null when it reports none. */
export function reportedSampleRate(settings: MediaTrackSettings): number | null {
  const rate = settings.sampleRate;
  return typeof rate === 'number' && Number.isFinite(rate) ? rate : null;
}

/** Root mean square over the whole buffer. */
export function rootMeanSquare(samples: Float32Array): number {
  let sum = 0;
  for (let i = 0; i < samples.length; i++) sum += samples[i]! * samples[i]!;
  return samples.length === 0 ? 0 : Math.sqrt(sum / samples.length);
}

/** Whether a raw level counts as speech; the meter skips quieter ticks. */
export function isSpeechLevel(raw: number): boolean {
  return raw >= METER_SILENCE_RMS;
}

/** The cut in dB of the processed level against the raw one (negative: quieter). */
export function suppressionCutDb(raw: number, processed: number): number {
  return 20 * Math.log10(Math.max(processed, METER_PROCESSED_FLOOR) / raw);
}

/** Appends a measurement, dropping the oldest beyond the meter's limit. Changes the list. */
export function keepMeasurement(list: number[], cutDb: number): void {
  list.push(cutDb);
  while (list.length > METER_MAX_MEASUREMENTS) list.shift();
}

export function meterStats(list: readonly number[], micSampleRate: number | null): DenoiseStats {
  const count = list.length;
  const sum = list.reduce((total, value) => total + value, 0);
  const over10 = list.filter((value) => value < -10).length;
  return {
    micSampleRate,
    applied: true,
    speechFrames: count,
    meanCutDb: count === 0 ? 0 : sum / count,
    pctCutOver10dB: count === 0 ? 0 : (100 * over10) / count,
  };
}

/** The statistics of a pipeline without the suppressor. */
export function unappliedStats(micSampleRate: number | null): DenoiseStats {
  return { micSampleRate, applied: false, speechFrames: 0, meanCutDb: 0, pctCutOver10dB: 0 };
}

/** What the worklet posts on its port once it is constructed, or null for any other message. */
export function readinessOf(message: unknown): boolean | null {
  if (message === null || typeof message !== 'object') return null;
  const { type, value } = message as { type?: unknown; value?: unknown };
  return type === 'ready' ? value === true : null;
}

export interface MicDevice {
  deviceId: string;
  label: string;
}

export const DEFAULT_DEVICE_LABEL = 'Default';

/** A device's name in the picker: its label, or the start of its id when the label is empty. */
export function micDeviceLabel(device: MicDevice): string {
  return device.label !== '' ? device.label : device.deviceId.slice(0, 12);
}

/** The picker's current choice: the chosen listed device, or null for "Default". */
export function chosenMicDevice(devices: readonly MicDevice[], micDeviceId: string | null): MicDevice | null {
  if (micDeviceId === null) return null;
  return devices.find((device) => device.deviceId === micDeviceId) ?? null;
}

export function micChoiceLabel(devices: readonly MicDevice[], micDeviceId: string | null): string {
  const chosen = chosenMicDevice(devices, micDeviceId);
  return chosen ? micDeviceLabel(chosen) : DEFAULT_DEVICE_LABEL;
}
