// Which microphones the program's page is given: the real ones (here the headless session's
// PulseAudio source), also under --automation; WebKit's own test devices only when a test asks for
// them with --mock-capture-devices as well.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { inPage, launch, mainShown } from './lib/vostral.mjs';

/** The labels of the microphones the page lists once it has captured one. */
async function microphones(args) {
  const app = await launch({ args });
  try {
    await mainShown(app.session);
    const [status, value] = await inPage(
      app.session,
      `const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
       const devices = await navigator.mediaDevices.enumerateDevices();
       stream.getTracks().forEach((track) => track.stop());
       return devices.filter((d) => d.kind === 'audioinput').map((d) => d.label);`,
    );
    assert.equal(status, 'ok', value);
    return value;
  } finally {
    await app.driver.stop().catch(() => {});
    await app.program.stop();
  }
}

describe('capture devices under automation', () => {
  it('the page gets the real microphones, not WebKit’s test devices', async () => {
    const labels = await microphones([]);
    assert.ok(labels.length > 0, 'a microphone is listed');
    assert.ok(!labels.some((label) => /mock/i.test(label)), JSON.stringify(labels));
  });

  it('WebKit’s test devices only when asked for', async () => {
    const labels = await microphones(['--mock-capture-devices']);
    assert.ok(labels.some((label) => /mock/i.test(label)), JSON.stringify(labels));
  });
});
