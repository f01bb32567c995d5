// The page's half of voice in the desktop program, in the real web view: the microphone tap
// (the noise suppressor's own processor, in its 48 kHz context) hands over 40 ms messages of
// int16 samples of the headless session's microphone for the host's room engine, and a frame
// view turns the host's JPEG frames into a video track that a video element plays, following
// each new frame and its size.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { playLoop, tonePcm } from '../voice/lib/pulse.mjs';
import { inPage, programForSuite } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

describe('voice media of the host room in the web view', () => {
  const app = programForSuite({ hooks: true });
  let tone;
  before(() => {
    tone = playLoop(tonePcm({ frequency: 440, amplitude: 0.3 }));
  });
  after(() => tone?.stop());

  it('the microphone tap hands over messages of four 10 ms frames of the processed microphone', async () => {
    const [status, value] = await inPage(
      app.session,
      `const audio = await T.voice.buildProcessedAudio(null);
       const messages = [];
       const peak = (m) => Math.max(...m.map(Math.abs));
       const tap = await T.voice.startPcmTap(audio.track, (pcm) => messages.push(pcm));
       // The capture starts with a moment of silence (and the suppressor with its 10 ms of
       // zeros): the count starts with the first message that carries the tone.
       let started = performance.now();
       let first = -1;
       while (performance.now() - started < 10000) {
         if (first < 0) {
           first = messages.findIndex((m) => peak(m) > 1000);
           if (first >= 0) started = performance.now();
         } else if (messages.length - first >= 25) {
           break;
         }
         await new Promise((r) => setTimeout(r, 50));
       }
       const elapsed = performance.now() - started;
       tap.stop();
       audio.cleanup();
       return {
         carried: first >= 0,
         count: first >= 0 ? messages.length - first : 0,
         elapsed,
         lengths: [...new Set(messages.map((m) => m.length))],
       };`,
    );
    assert.equal(status, 'ok', value);
    // The microphone plays the tone fed to it: the samples carry it.
    assert.ok(value.carried, 'a message carries the tone');
    assert.ok(value.count >= 25, `${value.count} messages`);
    assert.deepEqual(value.lengths, [1920]);
    // 25 messages are one second of sound: they come at the pace of the sound, not in a burst.
    assert.ok(value.elapsed > 500, `${value.count} messages in ${value.elapsed} ms`);
  });

  it('a frame view shows the host frames as a playing video track, new frames and sizes included', async () => {
    // The host's frame route is stood in for by the page's fetch: 204 first, then frames.
    const [status] = await inPage(
      app.session,
      `const jpeg = async (colour, width, height) => {
         const canvas = new OffscreenCanvas(width, height);
         const g = canvas.getContext('2d');
         g.fillStyle = colour;
         g.fillRect(0, 0, width, height);
         return canvas.convertToBlob({ type: 'image/jpeg', quality: 0.95 });
       };
       const frames = window.__frames = { current: null, served: [] };
       const realFetch = window.fetch;
       window.__realFetch = realFetch;
       window.fetch = async (input, init) => {
         if (String(input) !== '/__voice/frames/TR_test') return realFetch(input, init);
         const frame = frames.current;
         frames.served.push(frame ? frame.number : 'none');
         if (!frame) return new Response(null, { status: 204 });
         return new Response(frame.blob, { status: 200, headers: { 'Content-Type': 'image/jpeg', 'X-Frame-Number': frame.number } });
       };
       window.__jpeg = jpeg;
       const view = T.voice.startFrameView('TR_test');
       const video = document.createElement('video');
       video.muted = true;
       video.playsInline = true;
       video.srcObject = new MediaStream([view.track]);
       document.body.appendChild(video);
       video.play().catch(() => undefined);
       window.__view = { view, video };`,
    );
    assert.equal(status, 'ok');
    const look = async () => {
      const [s, value] = await inPage(
        app.session,
        `const { video } = window.__view;
         if (video.videoWidth === 0) return null;
         const probe = document.createElement('canvas');
         probe.width = 4;
         probe.height = 4;
         const g = probe.getContext('2d');
         g.drawImage(video, 0, 0, 4, 4);
         const [r, gr, b] = g.getImageData(2, 2, 1, 1).data;
         return { size: [video.videoWidth, video.videoHeight], rgb: [r, gr, b], served: window.__frames.served.length };`,
      );
      assert.equal(s, 'ok', value);
      return value;
    };
    const show = (colour, width, height, number) =>
      inPage(app.session, `window.__frames.current = { number: args[0], blob: await window.__jpeg(args[1], args[2], args[3]) };`, [
        number,
        colour,
        width,
        height,
      ]);
    const near = (rgb, expected) => rgb.every((v, i) => Math.abs(v - expected[i]) < 40);

    await waitFor(async () => (await look()) === null && (await inPage(app.session, 'return window.__frames.served.length;'))[1] > 2, {
      what: 'the view asking while the host has no frame',
    });
    await show('rgb(255,0,0)', 320, 180, '1');
    await waitFor(async () => {
      const seen = await look();
      return seen !== null && near(seen.rgb, [255, 0, 0]) && seen.size[0] === 320 && seen.size[1] === 180;
    }, { what: 'the first frame on the video' });
    await show('rgb(0,0,255)', 640, 360, '2');
    await waitFor(async () => {
      const seen = await look();
      return near(seen.rgb, [0, 0, 255]) && seen.size[0] === 640 && seen.size[1] === 360;
    }, { what: 'the second frame, larger, on the video' });

    const [s, value] = await inPage(
      app.session,
      `const { view, video } = window.__view;
       view.stop();
       const served = window.__frames.served.length;
       await new Promise((r) => setTimeout(r, 300));
       const after = window.__frames.served.length;
       video.remove();
       window.fetch = window.__realFetch;
       return { track: view.track.readyState, more: after - served };`,
    );
    assert.equal(s, 'ok', value);
    assert.deepEqual(value, { track: 'ended', more: 0 });
  });

  it('frames that keep changing play as a moving video: the video shows nearly every picture drawn', async () => {
    // Every fetch of the stand-in route answers a new frame (two pictures taking turns), so the
    // view draws a picture for each one.
    const [status, value] = await inPage(
      app.session,
      `const jpeg = async (colour) => {
         const canvas = new OffscreenCanvas(320, 180);
         const g = canvas.getContext('2d');
         g.fillStyle = colour;
         g.fillRect(0, 0, 320, 180);
         return canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
       };
       const pictures = [await jpeg('rgb(255,0,0)'), await jpeg('rgb(0,0,255)')];
       const served = { count: 0 };
       const realFetch = window.fetch;
       window.fetch = async (input, init) => {
         if (String(input) !== '/__voice/frames/TR_moving') return realFetch(input, init);
         served.count += 1;
         return new Response(pictures[served.count % 2], {
           status: 200,
           headers: { 'Content-Type': 'image/jpeg', 'X-Frame-Number': String(served.count) },
         });
       };
       const view = T.voice.startFrameView('TR_moving');
       const video = document.createElement('video');
       video.muted = true;
       video.playsInline = true;
       video.srcObject = new MediaStream([view.track]);
       document.body.appendChild(video);
       video.play().catch(() => undefined);
       // Counted from the first picture on: the video's own count of the frames it showed.
       while (video.videoWidth === 0) await new Promise((r) => setTimeout(r, 20));
       const drawnBefore = served.count;
       const shownBefore = video.getVideoPlaybackQuality().totalVideoFrames;
       while (served.count - drawnBefore < 40) await new Promise((r) => setTimeout(r, 20));
       const result = { drawn: served.count - drawnBefore, shown: video.getVideoPlaybackQuality().totalVideoFrames - shownBefore };
       view.stop();
       video.remove();
       window.fetch = realFetch;
       return result;`,
    );
    assert.equal(status, 'ok', value);
    assert.ok(value.shown >= value.drawn / 2, `${value.shown} frames shown for ${value.drawn} pictures drawn`);
  });
});
