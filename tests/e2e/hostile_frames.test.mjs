// A frame of another origin never loads into the program's page, even one the page itself would
// insert with the microphone delegated to it: the page policy refuses it before it is asked for,
// so it can never be granted capture under the window's grant. The page's own capture still works.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, it } from 'node:test';

import { inPage, programForSuite } from './lib/vostral.mjs';

/** A site on another loopback address whose page asks for the microphone and reports the outcome. */
async function captureSite() {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    if (req.url === '/frame') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(`<!doctype html><script>
        navigator.mediaDevices.getUserMedia({ audio: true }).then(
          () => fetch('/result?granted'),
          (e) => fetch('/result?refused=' + encodeURIComponent(e.name)));
      </script>`);
      return;
    }
    res.writeHead(204).end();
  });
  await new Promise((done) => server.listen(0, '127.0.0.2', done));
  return {
    url: `http://127.0.0.2:${server.address().port}`,
    requests,
    close: () => new Promise((done) => server.close(done)),
  };
}

describe('frames of another origin', () => {
  const app = programForSuite({ hooks: true });
  let site;

  before(async () => {
    site = await captureSite();
  });

  after(() => site?.close());

  it('do not load, even with the microphone delegated; the page itself still gets the microphone', async () => {
    const [status, violation] = await inPage(
      app.session,
      `const seen = new Promise((resolve) => document.addEventListener('securitypolicyviolation',
         (e) => resolve({ directive: e.effectiveDirective, blocked: e.blockedURI }), { once: true }));
       const frame = document.createElement('iframe');
       frame.src = args[0] + '/frame';
       frame.allow = 'microphone; camera';
       document.body.appendChild(frame);
       const outcome = await Promise.race([seen, new Promise((resolve) => frame.addEventListener('load', () => resolve('loaded'), { once: true }))]);
       frame.remove();
       return outcome;`,
      [site.url],
    );
    assert.equal(status, 'ok', violation);
    assert.deepEqual(violation, { directive: 'frame-src', blocked: site.url });
    assert.deepEqual(site.requests, [], 'the other origin was never asked for anything');

    const [ownStatus, own] = await inPage(
      app.session,
      `const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
       const tracks = stream.getAudioTracks().length;
       stream.getTracks().forEach((t) => t.stop());
       return tracks;`,
    );
    assert.equal(ownStatus, 'ok', own);
    assert.equal(own, 1);
  });
});
