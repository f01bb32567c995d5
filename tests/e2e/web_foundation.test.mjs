// The web client's floor in the real program: the page shell (theme before the first paint,
// window controls, fonts), the identity keys made by the page's own code checked against the
// host's commands and against Node's crypto, and what a desktop with a window manager does with
// the window controls and background notifications.
import assert from 'node:assert/strict';
import { createDecipheriv, pbkdf2Sync } from 'node:crypto';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import nacl from 'tweetnacl';

import { b64, fromB64, verifiesAs } from './lib/identityFixtures.mjs';
import { findClientWindows, netWmState, screenSize, startManagedDisplay, startNotificationServer } from './lib/desktop.mjs';
import { hooksReady, inPage, invoke, launch, mainShown, programForSuite, switchToLabel } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

describe('page shell', () => {
  const app = programForSuite();

  it('sets the stored theme on the document before anything renders', async () => {
    const { session } = app;
    for (const [stored, expected] of [
      ['light', ['t_light']],
      ['dark', ['t_dark']],
      [null, ['t_dark']],
      ['sepia', []],
    ]) {
      await session.executeScript(
        `window.__beforeReload = true;
         if (arguments[0] === null) localStorage.removeItem('theme'); else localStorage.setItem('theme', arguments[0]);
         location.reload();`,
        [stored],
      );
      await waitFor(
        () => session.executeScript(`return !window.__beforeReload && document.readyState === 'complete';`),
        { timeoutMs: 15_000, what: 'the reloaded page' },
      );
      const classes = await session.executeScript('return [...document.documentElement.classList];');
      assert.deepEqual(
        classes.filter((name) => name === 't_dark' || name === 't_light'),
        expected,
        `theme ${stored}`,
      );
    }
    // Set by a classic script at the top of the head: it runs before the parser reaches the
    // body or any style sheet, so the first paint already has the class.
    const head = await session.executeScript(
      `const scripts = [...document.head.querySelectorAll('script')];
       const boot = scripts.find((s) => s.getAttribute('src') === '/theme-boot.js');
       return boot ? { first: scripts[0] === boot, async: boot.async, defer: boot.defer, type: boot.type,
                       beforeStyles: !boot.previousElementSibling || ![...document.head.children].slice(0, [...document.head.children].indexOf(boot)).some((e) => e.matches('link[rel=stylesheet], style')) } : null;`,
    );
    assert.deepEqual(head, { first: true, async: false, defer: false, type: '', beforeStyles: true });
  });

  it('shows the window controls, the font override, and ends the unmounted mark', async () => {
    const { session } = app;
    await waitFor(
      () => session.executeScript(`return document.querySelectorAll('button[aria-label]').length >= 3;`),
      { timeoutMs: 10_000, what: 'the window controls' },
    );
    const state = await session.executeScript(
      `return {
         labels: [...document.querySelectorAll('button[aria-label]')].map((b) => b.getAttribute('aria-label')).slice(0, 3),
         override: document.getElementById('app-font-override')?.textContent ?? null,
         overrideLast: document.head.lastElementChild?.id ?? null,
         unmounted: document.documentElement.classList.contains('t_unmounted'),
         rootClasses: document.getElementById('root').className,
         interLoaded: document.fonts.check('16px "Inter"'),
       };`,
    );
    assert.deepEqual(state.labels, ['Minimize', 'Maximize', 'Close']);
    assert.match(state.override, /--f-family: "Inter", system-ui, sans-serif !important;/);
    assert.equal(state.overrideLast, 'app-font-override');
    assert.equal(state.unmounted, false);
    assert.equal(state.rootClasses, 'font_body');
    assert.equal(state.interLoaded, true);
  });

  it('serves the starter page at /user/preview', async () => {
    const { session } = app;
    await session.navigateTo('vostral://localhost/user/preview');
    const text = await waitFor(
      () => session.executeScript(`const m = document.querySelector('main'); return m ? m.textContent : null;`),
      { timeoutMs: 10_000, what: 'the starter page' },
    );
    assert.match(text, /User ID: preview/);
    await session.click(await session.findElement('main button'));
    await waitFor(async () => (await session.getUrl()) === 'vostral://localhost/', {
      timeoutMs: 10_000,
      what: 'Go Home to load the main page',
    });
  });
});

describe('identity keys: page and host agree', () => {
  const app = programForSuite({ hooks: true });

  it('makes an identity file that Node opens, and signatures equal to the host signatures', async () => {
    const { session } = app;
    const [status, made] = await inPage(
      session,
      `const { file, identity } = await T.identityCrypto.createIdentity('Ana', null, 'correct horse');
       const b = (u) => btoa(String.fromCharCode(...u));
       const texts = {
         challenge: 'challenge-7f3a',
         join: await T.identityCrypto.signJoinRequest(identity.privateKeyBytes, identity.publicKey, '2026-12-17T08:00:00.000Z'),
         message: await T.identityCrypto.signChannelMessage(identity.privateKeyBytes, 'a: b :c', 'general', '2026-12-17T08:00:00.000Z'),
         dm: await T.identityCrypto.signDirectMessage(identity.privateKeyBytes, 'ZW52ZWxvcGU=', 'peerKey', '2026-12-17T08:00:00.000Z'),
       };
       texts.challengeSig = await T.identityCrypto.signChallengeText(identity.privateKeyBytes, 'challenge-7f3a');
       return { file, text: T.identityCrypto.serializeIdentityFile(file), pkcs8: b(identity.privateKeyBytes),
                secret: b(identity.encryptionPrivateKeyBytes), publicKey: identity.publicKey, texts };`,
    );
    assert.equal(status, 'ok', made);
    const { file } = made;

    // The file opens with Node's own PBKDF2 and AES-GCM.
    const key = pbkdf2Sync('correct horse', Buffer.from(file.salt, 'base64'), 310_000, 32, 'sha256');
    const open = (cipherB64, ivB64) => {
      const data = Buffer.from(cipherB64, 'base64');
      const decipher = createDecipheriv('aes-256-gcm', key, Buffer.from(ivB64, 'base64'));
      decipher.setAuthTag(data.subarray(data.length - 16));
      return Buffer.concat([decipher.update(data.subarray(0, data.length - 16)), decipher.final()]);
    };
    assert.equal(open(file.encryptedPrivateKey, file.iv).toString('base64'), made.pkcs8);
    assert.equal(open(file.encryptedEncryptionPrivateKey, file.encryptionKeyIv).toString('base64'), made.secret);
    assert.equal(fromB64(made.pkcs8).length, 48);
    assert.deepEqual(Object.keys(JSON.parse(made.text)), [
      'version', 'publicKey', 'username', 'pfp', 'encryptedPrivateKey', 'salt', 'iv',
      'encryptionPublicKey', 'encryptedEncryptionPrivateKey', 'encryptionKeyIv',
    ]);
    assert.match(made.text, /^\{\n {2}"version": 1,\n {2}"publicKey": /);
    assert.equal(b64(nacl.box.keyPair.fromSecretKey(fromB64(made.secret)).publicKey), file.encryptionPublicKey);

    // The host, given the same key, makes the very same signatures (Ed25519 is deterministic),
    // and Node accepts them over the exact signed texts.
    const t = '2026-12-17T08:00:00.000Z';
    const signed = {
      challengeSig: 'challenge-7f3a',
      join: `join:${made.publicKey}:${t}`,
      message: `general:${t}:a: b :c`,
      dm: `dm:peerKey:${t}:ZW52ZWxvcGU=`,
    };
    assert.deepEqual(await invoke(session, 'load_signing_key', { pkcs8B64: made.pkcs8 }), ['ok', null]);
    for (const [name, text] of Object.entries(signed)) {
      const signature = made.texts[name];
      assert.match(signature, /^[A-Za-z0-9_-]{86}$/);
      assert.equal(verifiesAs(made.publicKey, text, signature), true, name);
      assert.deepEqual(await invoke(session, 'sign_payload', { payload: text }), ['ok', signature], name);
    }

    // Without key bytes the page's signer goes to the host.
    const [s2, viaHost] = await inPage(session, `return T.identityCrypto.signChallengeText(undefined, 'challenge-7f3a');`);
    assert.equal(s2, 'ok');
    assert.equal(viaHost, made.texts.challengeSig);

    // And the page unlocks its own file again; a wrong passphrase is refused.
    const [s3, unlocked] = await inPage(
      session,
      `const id = await T.identityCrypto.unlockIdentityFile(args[0], 'correct horse'); return id.publicKey;`,
      [file],
    );
    assert.deepEqual([s3, unlocked], ['ok', made.publicKey]);
    assert.deepEqual(
      await inPage(session, `return T.identityCrypto.unlockIdentityFile(args[0], 'wrong');`, [file]),
      ['err', 'Wrong passphrase or corrupted identity file'],
    );
  });

  it('seals envelopes that the host opens, and opens the host envelopes', async () => {
    const { session } = app;
    const hostKeys = nacl.box.keyPair();
    assert.deepEqual(await invoke(session, 'load_encryption_key', { rawB64: b64(hostKeys.secretKey) }), ['ok', null]);
    const [status, page] = await inPage(
      session,
      `const pair = await T.identityCrypto.generateEncryptionKeyPair();
       const envelope = await T.identityCrypto.encryptDirectMessage(pair.secret, args[0], 'héllo from the page ✓');
       return { publicKey: pair.publicKey, secret: btoa(String.fromCharCode(...pair.secret)), envelope };`,
      [b64(hostKeys.publicKey)],
    );
    assert.equal(status, 'ok', page);
    assert.deepEqual(
      await invoke(session, 'decrypt_dm', { senderPublicKeyB64: page.publicKey, envelopeB64: page.envelope }),
      ['ok', 'héllo from the page ✓'],
    );

    const [, hostEnvelope] = await invoke(session, 'encrypt_dm', {
      recipientPublicKeyB64: page.publicKey,
      plaintext: 'and back from the host 🔑',
    });
    assert.deepEqual(
      await inPage(
        session,
        `const secret = Uint8Array.from(atob(args[0]), (c) => c.charCodeAt(0));
         return T.identityCrypto.decryptDirectMessage(secret, args[1], args[2]);`,
        [page.secret, b64(hostKeys.publicKey), hostEnvelope],
      ),
      ['ok', 'and back from the host 🔑'],
    );

    // Without key bytes in the page, sealing and opening go to the host's loaded key.
    const [s4, sealedByHost] = await inPage(
      session,
      `return T.identityCrypto.encryptDirectMessage(undefined, args[0], 'sealed by the host');`,
      [page.publicKey],
    );
    assert.equal(s4, 'ok');
    const raw = fromB64(sealedByHost);
    const opened = nacl.box.open(raw.subarray(24), raw.subarray(0, 24), hostKeys.publicKey, fromB64(page.secret));
    assert.equal(Buffer.from(opened).toString('utf8'), 'sealed by the host');
    assert.deepEqual(
      await inPage(session, `return T.identityCrypto.decryptDirectMessage(undefined, args[0], args[1]);`, [
        page.publicKey,
        page.envelope,
      ]),
      ['ok', 'héllo from the page ✓'],
    );
  });
});

describe('on a desktop with a window manager', () => {
  let desktop;
  let notifier;
  let app;
  let mainId;

  before(async () => {
    desktop = await startManagedDisplay();
    notifier = await startNotificationServer();
    app = await launch({ env: { DISPLAY: desktop.display } });
    await mainShown(app.session);
    await hooksReady(app.session);
    const ids = await waitFor(async () => {
      const found = await findClientWindows(desktop.display, '^Vostral$');
      return found.length === 1 ? found : null;
    }, { timeoutMs: 10_000, what: 'the main X window' });
    mainId = ids[0];
  });

  after(async () => {
    await app?.driver.stop().catch(() => {});
    await app?.program.stop();
    await notifier?.stop();
    await desktop?.stop();
  });

  async function clickControl(label) {
    await app.session.click(await app.session.findElement(`button[aria-label="${label}"]`));
  }

  it('closes the Log Browser with its own Close button and leaves the main window', async () => {
    const { session } = app;
    assert.deepEqual(await invoke(session, 'open_log_browser', {}), ['ok', null]);
    await switchToLabel(session, 'logbrowser');
    await waitFor(() => session.executeScript("return document.visibilityState === 'visible' && document.querySelectorAll('button[aria-label]').length >= 3;"), {
      timeoutMs: 15_000,
      what: 'the Log Browser page',
    });
    // The window goes away while the click is answered, so the driver may report it gone.
    await clickControl('Close').catch((error) => assert.match(error.message, /no such window/));
    await waitFor(async () => (await findClientWindows(desktop.display, 'Log Browser')).length === 0, {
      timeoutMs: 10_000,
      what: 'the Log Browser window to close',
    });
    await mainShown(session);
    // The window manager may take a moment to settle focus after the other window went away.
    await waitFor(async () => {
      const visible = await findClientWindows(desktop.display, '^Vostral$');
      return visible.length === 1 && visible[0] === mainId;
    }, { timeoutMs: 10_000, what: 'the main window to stay mapped' });
  });

  it('maximises and restores the main window', async () => {
    const id = mainId;
    // Pressed again once the page has the maximised size (that of the screen: this display has
    // no panels), as a person sees it before pressing. The window manager marks the window
    // maximised before the page learns its new size (a third of the runs), and a driver's press
    // made meanwhile is aimed at where the button was before the window grew: now and then it
    // never reached the program, and the window stayed maximised.
    const screen = await screenSize(desktop.display);
    const laidOut = async () => {
      const page = await app.session.executeScript('return [window.innerWidth, window.innerHeight];');
      return page[0] === screen.width && page[1] === screen.height;
    };
    await clickControl('Maximize');
    await waitFor(async () => (await netWmState(desktop.display, id)).includes('_NET_WM_STATE_MAXIMIZED_VERT') && (await laidOut()), {
      timeoutMs: 10_000,
      what: 'the window to be maximised',
    });
    await clickControl('Maximize');
    await waitFor(async () => !(await netWmState(desktop.display, id)).includes('_NET_WM_STATE_MAXIMIZED_VERT'), {
      timeoutMs: 10_000,
      what: 'the window to be restored',
    });
  });

  it('notifies only while the window is in the background', async () => {
    const { session } = app;
    const key = 'A'.repeat(20) + 'b_-'.repeat(7) + 'z'.repeat(2);
    assert.equal(key.length, 43);
    const notify = (title) =>
      inPage(session, `T.notifyInBackground({ title: args[0], body: args[1], serverUrl: 'https://chat.example' }); return document.visibilityState;`, [
        title,
        `hello @${key}`,
      ]);

    assert.deepEqual(await notify('while visible'), ['ok', 'visible']);

    const id = mainId;
    // Pressed from the page and answered at once: WebKitWebDriver's own click waits for the page
    // to draw again after the press, which a window minimised by that press may never do (seen on
    // a two-core machine: the click request hung until it timed out).
    await session.executeScript(
      `const button = document.querySelector('button[aria-label="Minimize"]');
       setTimeout(() => button.click(), 0);`,
    );
    await waitFor(async () => (await netWmState(desktop.display, id)).includes('_NET_WM_STATE_HIDDEN'), {
      timeoutMs: 10_000,
      what: 'the window to be minimised',
    });
    await waitFor(() => session.executeScript("return document.visibilityState === 'hidden';"), {
      timeoutMs: 10_000,
      what: 'the page to learn it is hidden',
    });
    assert.deepEqual(await notify('Ana mentioned you'), ['ok', 'hidden']);
    const shown = await waitFor(() => {
      const list = notifier.notifications();
      return list.length > 0 ? list : null;
    }, { timeoutMs: 10_000, what: 'a desktop notification' });
    // The visible-window call showed nothing: the only notification is the background one.
    await sleep(300);
    assert.deepEqual(
      notifier.notifications().map((n) => [n.summary, n.body]),
      [['Ana mentioned you', 'hello @someone']],
    );
    assert.equal(shown.length, 1);
  });

  it('ends the program with the main window Close button', async () => {
    const { session } = app;
    // Bring the window back so the button can be clicked.
    const id = mainId;
    await import('node:child_process').then(({ execFileSync }) =>
      execFileSync('xdotool', ['windowactivate', '--sync', id], { env: { ...process.env, DISPLAY: desktop.display } }),
    );
    await waitFor(() => session.executeScript("return document.visibilityState === 'visible';"), {
      timeoutMs: 10_000,
      what: 'the window to be shown again',
    });
    await clickControl('Close').catch(() => {});
    const { code } = await app.program.waitForExit(15_000);
    assert.equal(code, 0);
  });
});
