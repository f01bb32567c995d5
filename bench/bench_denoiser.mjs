// Noise suppressor figures: the denoiser module's per-frame cost in Node and of its native build
// over 60 s of speech and noise, the cut on white noise, and the microphone pipeline's start in
// the real program. Run through scripts/bench.sh, which provides the headless session (needed by
// the last figure only). Prints figures; asserts nothing.
import { spawnSync } from 'node:child_process';

import { RATE, loop, mix, speech, whiteNoise } from '../denoiser/testing/audio.mjs';
import { BLOCK, NATIVE_PATH, blockViews, built, compileModule, denoise, instantiate, rms, runsFrame } from '../denoiser/testing/harness.mjs';
import { hooksReady, inPage, launch, mainShown } from '../tests/e2e/lib/vostral.mjs';

const SECONDS = 60;
const PIPELINE_RUNS = Number(process.env.VOSTRAL_BENCH_RUNS ?? 10);

function percentile(sorted, fraction) {
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * fraction))];
}

function frameLine(label, { frames, medianUs, p99Us, maxUs, realTimeFactor }) {
  console.log(
    `${label}: ${frames} frames, per frame median ${medianUs.toFixed(1)} µs, p99 ${p99Us.toFixed(1)} µs, ` +
      `max ${maxUs.toFixed(1)} µs (budget 10,000 µs); real-time factor ${realTimeFactor.toFixed(4)}`,
  );
}

/** Every process_block call timed; the calls that ran a frame make the per-frame figures. */
function nodeFrames(samples) {
  const exports = instantiate(compileModule());
  exports.init();
  const { input } = blockViews(exports);
  const blocks = Math.floor(samples.length / BLOCK);
  const frameNs = [];
  let totalNs = 0n;
  for (let b = 0; b < blocks; b++) {
    input.set(samples.subarray(b * BLOCK, (b + 1) * BLOCK));
    const start = process.hrtime.bigint();
    exports.process_block();
    const took = process.hrtime.bigint() - start;
    totalNs += took;
    if (runsFrame(b + 1)) frameNs.push(Number(took));
  }
  frameNs.sort((a, b) => a - b);
  return {
    frames: frameNs.length,
    medianUs: percentile(frameNs, 0.5) / 1e3,
    p99Us: percentile(frameNs, 0.99) / 1e3,
    maxUs: frameNs.at(-1) / 1e3,
    realTimeFactor: Number(totalNs) / 1e9 / ((blocks * BLOCK) / RATE),
  };
}

function nativeFrames(samples) {
  const result = spawnSync(built(NATIVE_PATH), ['--bench'], { input: Buffer.from(samples.buffer), maxBuffer: 1 << 30 });
  if (result.status !== 0) throw new Error(`native run failed: ${result.stderr}`);
  return JSON.parse(String(result.stdout));
}

function noiseCut() {
  const noise = whiteNoise(10, 0.1);
  const output = denoise(noise);
  const perSecond = [];
  for (let s = 1; s < 10; s++) {
    const out = output.subarray(s * RATE, (s + 1) * RATE);
    const input = noise.subarray(s * RATE - 960, (s + 1) * RATE - 960);
    perSecond.push(20 * Math.log10(rms(out) / rms(input)));
  }
  const overall = 20 * Math.log10(rms(output.subarray(RATE, noise.length)) / rms(noise.subarray(RATE - 960, noise.length - 960)));
  console.log(
    `white noise (peak 0.1, 10 s, the first second left to settle): cut ${overall.toFixed(1)} dB; ` +
      `per second ${perSecond.map((v) => v.toFixed(1)).join(', ')} dB`,
  );
}

async function pipelineStart() {
  const app = await launch();
  try {
    await mainShown(app.session);
    await hooksReady(app.session);
    const [status, value] = await inPage(
      app.session,
      `const [runs] = args;
       const times = [];
       let applied = true;
       for (let run = 0; run < runs; run++) {
         const start = performance.now();
         const audio = await T.voice.buildProcessedAudio(null);
         times.push(performance.now() - start);
         applied = applied && audio.denoiseApplied;
         audio.cleanup();
         await new Promise((resolve) => setTimeout(resolve, 100));
       }
       return { times, applied };`,
      [PIPELINE_RUNS],
    );
    if (status !== 'ok') throw new Error(value);
    const sorted = [...value.times].sort((a, b) => a - b);
    console.log(
      `buildProcessedAudio to a running suppressor (${sorted.length} runs, WebKit's test microphone${value.applied ? '' : ', NOT APPLIED'}): ` +
        `median ${percentile(sorted, 0.5).toFixed(1)} ms, min ${sorted[0].toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms`,
    );
  } finally {
    await app.driver?.stop();
    await app.program?.stop();
  }
}

const talk = loop(speech(), SECONDS * RATE);
const input = mix(talk, whiteNoise(SECONDS, 0.05));
console.log(`input: ${SECONDS} s of speech (espeak-ng) with white noise, 48 kHz, ${input.length / BLOCK} blocks of ${BLOCK}`);
frameLine('module in Node', nodeFrames(input));
frameLine('native build (clang -O2)', nativeFrames(input));
noiseCut();
await pipelineStart();
