// The noise suppressor and the microphone pipeline in the real program: the packaged worklet and
// denoiser module rendering audio in the web view (compared with the same module run in Node),
// and buildProcessedAudio on the headless session's microphone, which plays a tone the test feeds
// it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { mix, quantise16, speech, wav16, whiteNoise, SENTENCES } from '../../denoiser/testing/audio.mjs';
import { bestLag, BLOCK, denoise, firstDifference, rms } from '../../denoiser/testing/harness.mjs';
import { playLoop, tonePcm } from '../voice/lib/pulse.mjs';
import { inPage, programForSuite } from './lib/vostral.mjs';

/** Decodes a WAV in the page and renders it offline through the worklet and the packaged module. */
const OFFLINE_RENDER = `
  const [wavBase64] = args;
  const bytes = Uint8Array.from(atob(wavBase64), (c) => c.charCodeAt(0));
  const decoded = await new OfflineAudioContext(1, 1, 48000).decodeAudioData(bytes.buffer);
  const context = new OfflineAudioContext(1, decoded.length, 48000);
  await context.audioWorklet.addModule('/audio-worklet.js');
  const wasmModule = await WebAssembly.compile(await (await fetch('/wasm/audio-native.wasm')).arrayBuffer());
  const node = new AudioWorkletNode(context, 'noise-suppressor', {
    numberOfInputs: 1, numberOfOutputs: 1, channelCount: 1, channelCountMode: 'explicit',
    outputChannelCount: [1], processorOptions: { wasmModule },
  });
  const ready = await new Promise((resolve) => {
    node.port.onmessage = (event) => resolve(event.data);
    setTimeout(() => resolve('no message'), 3000);
  });
  const source = context.createBufferSource();
  source.buffer = decoded;
  source.connect(node);
  node.connect(context.destination);
  source.start(0);
  const rendered = await context.startRendering();
  const base64 = (floats) => {
    const view = new Uint8Array(floats.buffer, floats.byteOffset, floats.byteLength);
    let text = '';
    for (let i = 0; i < view.length; i += 0x8000) text += String.fromCharCode(...view.subarray(i, i + 0x8000));
    return btoa(text);
  };
  return { ready, rate: rendered.sampleRate, decoded: base64(decoded.getChannelData(0)), rendered: base64(rendered.getChannelData(0)) };
`;

const floatsOf = (base64) => {
  const bytes = Buffer.from(base64, 'base64');
  return new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
};

async function renderInPage(session, samples) {
  const [status, value] = await inPage(session, OFFLINE_RENDER, [wav16(samples).toString('base64')]);
  assert.equal(status, 'ok', value);
  return { ready: value.ready, rate: value.rate, decoded: floatsOf(value.decoded), rendered: floatsOf(value.rendered) };
}

/**
 * Runs `body` in the page with spies on what buildProcessedAudio touches: `streams` (every
 * captured stream), `contexts` (every AudioContext made), `warnings` (console.warn lines), and
 * `moduleAnswer` (set it to bytes to answer the module's fetch with them, or to a path to fetch
 * instead). Everything is put back afterwards.
 */
function withPipelineSpies(session, body, args = []) {
  return inPage(
    session,
    `const streams = [], contexts = [], warnings = [];
     const spy = { moduleAnswer: null };
     const realFetch = window.fetch, realWarn = console.warn, RealContext = window.AudioContext;
     const media = navigator.mediaDevices, realCapture = media.getUserMedia;
     window.fetch = (input, init) => {
       if (String(input) === '/wasm/audio-native.wasm' && spy.moduleAnswer !== null) {
         return typeof spy.moduleAnswer === 'string'
           ? realFetch(spy.moduleAnswer, init)
           : Promise.resolve(new Response(new Uint8Array(spy.moduleAnswer)));
       }
       return realFetch(input, init);
     };
     console.warn = (...parts) => { warnings.push(parts.map(String).join(' ')); realWarn.apply(console, parts); };
     window.AudioContext = class extends RealContext {
       constructor(options) { super(options); contexts.push(this); }
     };
     media.getUserMedia = async (constraints) => {
       const stream = await realCapture.call(media, constraints);
       streams.push(stream);
       return stream;
     };
     const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
     try {
       ${body}
     } finally {
       window.fetch = realFetch;
       console.warn = realWarn;
       window.AudioContext = RealContext;
       delete media.getUserMedia;
     }`,
    args,
  );
}

describe('the denoiser in the web view', () => {
  const app = programForSuite({ hooks: true });
  let talk;
  let noise;

  before(() => {
    talk = speech(SENTENCES.slice(0, 2).join(' '));
    noise = whiteNoise(4, 0.1);
  });

  it('renders a WAV offline exactly as the module does in Node, 960 samples late', async () => {
    const input = quantise16(mix(talk, noise));
    const { ready, rate, decoded, rendered } = await renderInPage(app.session, input);
    assert.deepEqual(ready, { type: 'ready', value: true });
    assert.equal(rate, 48_000);
    assert.equal(firstDifference(decoded, input), -1, 'the decoded WAV is the written samples');
    // After the source ends the worklet has no input and passes silence: compare whole blocks.
    const whole = Math.floor(decoded.length / BLOCK) * BLOCK;
    const expected = denoise(decoded);
    assert.equal(firstDifference(rendered.subarray(0, whole), expected.subarray(0, whole)), -1);
    assert.ok(rms(rendered) > 0.01);
    assert.equal(bestLag(decoded.subarray(0, 3 * 48_000), rendered.subarray(0, 3 * 48_000 + 2000), 2000), 960);
  });

  it('cuts white noise by more than 20 dB', async () => {
    const input = quantise16(noise);
    const { rendered } = await renderInPage(app.session, input);
    const cutDb = 20 * Math.log10(rms(rendered.subarray(48_000)) / rms(input.subarray(48_000, rendered.length)));
    assert.ok(cutDb < -20, `cut ${cutDb.toFixed(1)} dB`);
  });
});

describe('buildProcessedAudio in the web view', () => {
  const app = programForSuite({ hooks: true });
  let tone;
  before(() => {
    tone = playLoop(tonePcm({ frequency: 440, amplitude: 0.3 }));
  });
  after(() => tone?.stop());

  it('runs the microphone through the suppressor and measures it', async () => {
    const [status, value] = await withPipelineSpies(
      app.session,
      `const audio = await T.voice.buildProcessedAudio(null);
       const raw = streams[0].getAudioTracks()[0];
       // The capture starts when the sound server first delivers, which a loaded machine can
       // put off for seconds: wait for the tone to reach the level meter and the suppressor.
       for (let i = 0; i < 300 && !(audio.getMicLevel() > 0 && audio.getDenoiseStats().speechFrames > 0); i++) {
         await sleep(50);
       }
       const result = {
         applied: audio.denoiseApplied,
         isRaw: audio.track === raw,
         kind: audio.track.kind,
         live: audio.track.readyState,
         rate: raw.getSettings().sampleRate ?? null,
         level: audio.getMicLevel(),
         stats: audio.getDenoiseStats(),
         contextRate: contexts[0].sampleRate,
         contextState: contexts[0].state,
         warnings,
       };
       audio.setDenoise(false);
       audio.setDenoise(true);
       audio.cleanup();
       return result;`,
    );
    assert.equal(status, 'ok', value);
    assert.equal(value.applied, true);
    assert.equal(value.isRaw, false);
    assert.equal(value.kind, 'audio');
    assert.equal(value.live, 'live');
    assert.equal(value.contextRate, 48_000);
    assert.equal(value.contextState, 'running');
    assert.ok(value.level > 0, `level ${value.level}`);
    assert.equal(value.stats.applied, true);
    assert.equal(value.stats.micSampleRate, value.rate);
    assert.ok(value.stats.speechFrames > 0, JSON.stringify(value.stats));
    const expectedWarnings =
      value.rate !== null && value.rate !== 48_000
        ? [`[mic] device runs at ${value.rate} Hz, resampling to 48000 Hz for RNNoise`]
        : [];
    assert.deepEqual(value.warnings, expectedWarnings);
  });

  it('cleanup ends the captured tracks and closes the audio context', async () => {
    const [status, value] = await withPipelineSpies(
      app.session,
      `const audio = await T.voice.buildProcessedAudio(null);
       audio.enableMonitor();
       audio.cleanup();
       for (let i = 0; i < 50 && contexts[0].state !== 'closed'; i++) await sleep(20);
       return {
         tracks: streams.flatMap((stream) => stream.getTracks().map((track) => track.readyState)),
         state: contexts[0].state,
         contexts: contexts.length,
       };`,
    );
    assert.equal(status, 'ok', value);
    assert.deepEqual(value, { tracks: ['ended'], state: 'closed', contexts: 1 });
  });

  // An instance of the host's missing-file answer (the start page) is no module: the page cannot
  // compile it. A module that compiles but needs imports cannot run in the worklet, which says so.
  for (const [name, answer] of [
    ['the module is missing', '/wasm/no-such-module.wasm'],
    ['the worklet cannot run the module', [0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 2, 9, 1, 3, 101, 110, 118, 1, 102, 0, 0]],
  ]) {
    it(`${name}: the raw microphone, marked as not suppressed`, async () => {
      const [status, value] = await withPipelineSpies(
        app.session,
        `spy.moduleAnswer = args[0];
         const audio = await T.voice.buildProcessedAudio(null);
         const result = {
           applied: audio.denoiseApplied,
           isRaw: audio.track === streams[0].getAudioTracks()[0],
           stats: audio.getDenoiseStats(),
           rate: streams[0].getAudioTracks()[0].getSettings().sampleRate ?? null,
           unavailable: warnings.filter((line) => line.startsWith('[mic] RNNoise WASM unavailable, passing audio through unprocessed')).length,
         };
         audio.setDenoise(true);
         audio.cleanup();
         return result;`,
        [answer],
      );
      assert.equal(status, 'ok', value);
      assert.deepEqual(value, {
        applied: false,
        isRaw: true,
        stats: { micSampleRate: value.rate, applied: false, speechFrames: 0, meanCutDb: 0, pctCutOver10dB: 0 },
        rate: value.rate,
        unavailable: 1,
      });
    });
  }
});
