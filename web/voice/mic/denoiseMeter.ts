import {
  ANALYSER_FFT_SIZE,
  METER_INTERVAL_MS,
  isSpeechLevel,
  keepMeasurement,
  meterStats,
  rootMeanSquare,
  suppressionCutDb,
  type DenoiseStats,
} from './micRules';

/** Fills the buffer with the analyser's latest time-domain samples and returns their RMS. */
export function measureRms(analyser: AnalyserNode, buffer: Float32Array<ArrayBuffer>): number {
  analyser.getFloatTimeDomainData(buffer);
  return rootMeanSquare(buffer);
}

export interface DenoiseMeter {
  stop: () => void;
  getStats: () => DenoiseStats;
}

/**
 * Measures how much the suppressor cuts while the user speaks: every 50 ms, the processed level
 * against the raw one, over the latest 200 ticks that were not silent.
 */
export function createDenoiseMeter(
  context: BaseAudioContext,
  rawNode: AudioNode,
  processedNode: AudioNode,
  micSampleRate: number | null,
): DenoiseMeter {
  const rawAnalyser = context.createAnalyser();
  rawAnalyser.fftSize = ANALYSER_FFT_SIZE;
  const rawBuffer = new Float32Array(ANALYSER_FFT_SIZE);
  rawNode.connect(rawAnalyser);
  const processedAnalyser = context.createAnalyser();
  processedAnalyser.fftSize = ANALYSER_FFT_SIZE;
  const processedBuffer = new Float32Array(ANALYSER_FFT_SIZE);
  processedNode.connect(processedAnalyser);

  const measurements: number[] = [];
  const timer = setInterval(() => {
    const raw = measureRms(rawAnalyser, rawBuffer);
    if (!isSpeechLevel(raw)) return;
    keepMeasurement(measurements, suppressionCutDb(raw, measureRms(processedAnalyser, processedBuffer)));
  }, METER_INTERVAL_MS);

  return {
    stop: () => clearInterval(timer),
    getStats: () => meterStats(measurements, micSampleRate),
  };
}
