// Device sync in the real program: "Sync via QR" in the settings sheet shows a QR code and a
// one-time code; the QR code read off the window by zbarimg holds the payload, and the payload
// opened with the shown code gives back the identity's own private keys.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createDecipheriv, pbkdf2Sync } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { startWithIdentity, stopApp } from './lib/profiles.mjs';
import { elementWithText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const PAYLOAD_MEMBERS = [
  'version',
  'publicKey',
  'username',
  'encryptedPrivateKey',
  'salt',
  'iv',
  'servers',
  'encryptionPublicKey',
  'encryptedEncryptionPrivateKey',
  'encryptionKeyIv',
];

/** The texts of every QR code zbarimg finds in the picture. */
function readQrCodes(path) {
  const out = execFileSync('zbarimg', ['--quiet', '--raw', '-Sdisable', '-Sqrcode.enable', '-Sbinary', path]);
  return [out.toString('utf8').replace(/\n$/, '')];
}

/** What the phone does: PBKDF2-HMAC-SHA-256 of the code, then AES-256-GCM with the tag at the end. */
function openSealed(code, saltB64, sealedB64, ivB64) {
  const key = pbkdf2Sync(code, Buffer.from(saltB64, 'base64'), 310_000, 32, 'sha256');
  const sealed = Buffer.from(sealedB64, 'base64');
  const decipher = createDecipheriv('aes-256-gcm', key, Buffer.from(ivB64, 'base64'));
  decipher.setAuthTag(sealed.subarray(sealed.length - 16));
  return Buffer.concat([decipher.update(sealed.subarray(0, sealed.length - 16)), decipher.final()]);
}

describe('device sync by QR code', () => {
  const keys = makeKeys();
  const servers = [{ id: 'main', name: 'Main', url: 'http://127.0.0.1:9' }];
  const scratch = mkdtempSync(join(tmpdir(), 'vostral-device-sync-'));
  let app;

  before(async () => {
    app = await startWithIdentity(keys, { servers, username: 'Robin' });
  });

  after(async () => {
    if (app) await stopApp(app);
    clearCredential('identity');
    rmSync(scratch, { recursive: true, force: true });
  });

  it('"Sync via QR" shows a code and a QR code that opens, with that code, to the identity\'s keys', async () => {
    const { session } = app;
    const gear = await waitFor(() => session.findElements('[aria-label="Settings"]').then((found) => found[0] ?? null), {
      timeoutMs: 20_000,
      what: 'the settings button',
    });
    await session.click(gear);
    const sync = await waitFor(() => elementWithText(session, '[data-settings-row="mobile-device"] button', 'Sync via QR'), {
      what: 'the "Sync via QR" button',
    });
    await session.click(sync);

    const code = await waitFor(
      () => session.executeScript(`return document.querySelector('[data-sync-code]')?.textContent ?? null;`),
      { timeoutMs: 30_000, what: 'the sync code' },
    );
    assert.match(code, /^[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{8}$/);
    const shown = await session.executeScript(`return document.querySelector('[data-device-sync]').textContent;`);
    assert.match(shown, /Enter this code on your phone/);
    assert.match(shown, /Expires in (120|119|118)s/);

    // The window as it is drawn (the QR code at 240 × 240 px) and the picture itself.
    const windowShot = join(scratch, 'window.png');
    writeFileSync(windowShot, Buffer.from(await session.takeScreenshot(), 'base64'));
    const source = await session.executeScript(`return document.querySelector('img[alt="Sync QR code"]').src;`);
    assert.match(source, /^data:image\/gif;base64,/);
    const picture = join(scratch, 'qr.gif');
    writeFileSync(picture, Buffer.from(source.slice(source.indexOf(',') + 1), 'base64'));

    const texts = [...readQrCodes(windowShot), ...readQrCodes(picture)];
    assert.equal(texts[0], texts[1], 'the window shows the same QR code as the picture');
    const text = texts[0];
    assert.doesNotMatch(text, /\s/);
    const payload = JSON.parse(text);
    assert.deepEqual(Object.keys(payload), PAYLOAD_MEMBERS);
    assert.equal(payload.version, 1);
    assert.equal(payload.publicKey, keys.publicKey);
    assert.equal(payload.username, 'Robin');
    assert.equal(payload.encryptionPublicKey, keys.encryptionPublicKey);
    assert.deepEqual(
      payload.servers.map((s) => s.url),
      servers.map((s) => s.url),
    );

    const signing = openSealed(code, payload.salt, payload.encryptedPrivateKey, payload.iv);
    assert.deepEqual(new Uint8Array(signing), keys.pkcs8);
    const secret = openSealed(code, payload.salt, payload.encryptedEncryptionPrivateKey, payload.encryptionKeyIv);
    assert.deepEqual(new Uint8Array(secret), new Uint8Array(keys.encryptionSecret));
    const wrong = code[0] === 'A' ? `B${code.slice(1)}` : `A${code.slice(1)}`;
    assert.throws(() => openSealed(wrong, payload.salt, payload.encryptedPrivateKey, payload.iv));
  });
});
