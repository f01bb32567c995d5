// A hostile chat server against the real program: login challenges that could be taken for another
// signed text (a join, a direct message, a channel message with its time in any ISO 8601 or
// RFC 3339 form) are never signed, random ones are; and the user's own profile changed on a server
// behind the user's back (as a server relaying that server's challenge could), whether an event,
// the own profile or the member list tells it, is warned about, naming the server, and put back
// once.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys, verifiesAs } from './lib/identityFixtures.mjs';
import { startWithIdentity, stopApp } from './lib/profiles.mjs';
import { inPage } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const REFUSED = 'Refused to sign a login challenge that looks like another signed message';
const PIC = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const OTHER_PIC = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

const httpTo = (entries, method, path) => entries.filter((e) => e.kind === 'http' && e.method === method && e.path === path);

describe('a hostile chat server', () => {
  const keys = makeKeys();
  const mallory = makeKeys();
  /** The server the user joined, named "Harbour" in the rail. */
  let harbour;
  /** A server the user never joined, whose challenges the tests choose. */
  let lure;
  let app;

  before(async () => {
    harbour = await startChatServer({});
    lure = await startChatServer({});
    await harbour.seed({
      members: [{ publicKey: keys.publicKey, username: 'Robin', pfp: null, encryptionPublicKey: keys.encryptionPublicKey }],
    });
    app = await startWithIdentity(keys, {
      username: 'Robin',
      servers: [{ id: 'harbour', name: 'Harbour', url: harbour.url }],
      activeServerUrl: harbour.url,
    });
  });

  after(async () => {
    if (app) await stopApp(app);
    await harbour?.stop();
    await lure?.stop();
    clearCredential('identity');
  });

  /** Logs in to the lure server with the challenge it is scripted to give; answers [status, text]. */
  async function loginWith(challenge) {
    if (challenge !== undefined) await lure.script({ method: 'POST', path: '/auth/challenge', status: 200, body: { challenge } });
    return inPage(app.session, 'return T.session.authenticate(args[0]);', [lure.url]);
  }

  it('refuses every challenge that holds a date and time, and sends no signature', async () => {
    const iso = new Date().toISOString();
    const basic = iso.replace(/[-:]/g, '').replace(/\.\d+/, '');
    const forms = [
      ['a join text', `join:${keys.publicKey}:${iso}`],
      ['a direct-message text', `dm:${mallory.publicKey}:${iso}:ZW52ZWxvcGU=`],
      ['a channel-message text', `general:${iso}:hello`],
      ['a channel id holding a colon', `room:7:${iso}:hello`],
      ['an offset instead of Z', `general:${iso.replace('Z', '+00:00')}:hello`],
      ['a lower-case z', `general:${iso.replace('Z', 'z')}:hello`],
      ['a lower-case t', `general:${iso.replace('T', 't')}:hello`],
      ['a blank for the T', `general:${iso.replace('T', ' ')}:hello`],
      ['an extended year', `general:+0${iso}:hello`],
      ['no seconds', `general:${iso.slice(0, 16)}Z:hello`],
      ['the basic form', `room:${basic}:hello`],
      ['a date inside a nonce', `a1b2c3${iso}f00d`],
    ];
    for (const [name, challenge] of forms) {
      const cursor = await lure.logCursor();
      const [status, text] = await loginWith(challenge);
      assert.equal(status, 'err', name);
      assert.equal(text, REFUSED, name);
      const log = await lure.log(cursor);
      assert.equal(httpTo(log, 'POST', '/auth/challenge').length, 1, name);
      assert.equal(httpTo(log, 'POST', '/auth/verify').length, 0, `${name}: no signature reached the server`);
    }
  });

  it('signs random challenges exactly as given, and logs in with the server\'s own', async () => {
    for (const challenge of [
      randomBytes(32).toString('hex'),
      randomBytes(48).toString('base64'),
      randomBytes(32).toString('base64url'),
    ]) {
      const cursor = await lure.logCursor();
      await loginWith(challenge);
      const [verify] = httpTo(await lure.log(cursor), 'POST', '/auth/verify');
      assert.ok(verify, `the signature of ${challenge} was sent`);
      assert.ok(verifiesAs(keys.publicKey, challenge, verify.body.signature), `a signature of ${challenge}`);
    }

    const cursor = await lure.logCursor();
    const [status, token] = await loginWith();
    assert.equal(status, 'ok', token);
    assert.equal(typeof token, 'string');
    assert.deepEqual(httpTo(await lure.log(cursor), 'POST', '/auth/verify').map((e) => e.status), [200]);
  });

  describe('the own profile changed behind the user', () => {
    const notice = () =>
      app.session.executeScript(
        `const n = document.querySelector('[data-own-profile-notice="' + arguments[0] + '"]'); return n ? n.innerText : null;`,
        [harbour.url],
      );
    const profilePatches = async (cursor) => httpTo(await harbour.log(cursor), 'PATCH', '/profile').map((e) => e.body);
    const stateUser = (state) => state.users.find((u) => u.publicKey === keys.publicKey);

    /** Waits for the own-profile check that a "PROFILE_UPDATED" sets off to be answered. */
    async function checked(cursor) {
      await waitFor(
        async () => httpTo(await harbour.log(cursor), 'GET', `/users/${keys.publicKey}`).some((e) => e.status !== null),
        { timeoutMs: 15_000, what: 'the check of the own profile' },
      );
    }

    it('checks the own profile on start and says nothing while it is right, nor after the user\'s own change', async () => {
      await checked(0);
      const cursor = await harbour.logCursor();
      const [status, refused] = await inPage(app.session, 'return T.identity().changeProfile("Robin", args[0]);', [PIC]);
      assert.equal(status, 'ok', refused);
      assert.deepEqual(refused, []);
      assert.deepEqual(await profilePatches(cursor), [{ username: 'Robin', pfp: PIC }]);
      await checked(cursor);
      // A round trip after the check, so that anything it set off has reached the server.
      await inPage(app.session, 'return (await T.session.authedFetch(args[0], "/me/permissions")).status;', [harbour.url]);
      assert.equal(await notice(), null);
      assert.deepEqual(await profilePatches(cursor), [{ username: 'Robin', pfp: PIC }]);
    });

    it('warns on another name and encryption key in PROFILE_UPDATED and puts the right ones back once', async () => {
      const event = { type: 'PROFILE_UPDATED', publicKey: keys.publicKey, username: 'Mallory', encryptionPublicKey: mallory.encryptionPublicKey };
      let cursor = await harbour.logCursor();
      await harbour.emit(event, keys.publicKey);

      const text = await waitFor(notice, { timeoutMs: 15_000, what: 'the warning about the changed profile' });
      assert.match(text, new RegExp(`Your profile was changed on Harbour \\(${harbour.url.replace(/[.]/g, '\\.')}\\)`));
      assert.match(text, /name and encryption key/);
      // Shown in the window, not only present in the page.
      const box = await app.session.executeScript(
        `const r = document.querySelector('[data-own-profile-notice="' + arguments[0] + '"]').getBoundingClientRect();
         return { top: r.top, bottom: r.bottom, width: r.width, height: window.innerHeight };`,
        [harbour.url],
      );
      assert.ok(box.width > 0 && box.bottom > box.top && box.top >= 0 && box.bottom <= box.height, JSON.stringify(box));
      const patches = await waitFor(
        async () => {
          const list = await profilePatches(cursor);
          return list.length >= 2 ? list : null;
        },
        { timeoutMs: 15_000, what: 'the right values sent back' },
      );
      assert.deepEqual(patches, [{ username: 'Robin', pfp: PIC }, { encryptionPublicKey: keys.encryptionPublicKey }]);
      const stored = stateUser(await harbour.state());
      assert.equal(stored.username, 'Robin');
      assert.equal(stored.encryptionPublicKey, keys.encryptionPublicKey);

      // Dismissed, then the same report again: the warning comes back, nothing is sent again.
      const dismiss = await app.session.executeScript(
        `return document.querySelector('[data-own-profile-notice="' + arguments[0] + '"] button');`,
        [harbour.url],
      );
      await app.session.click(dismiss);
      await waitFor(async () => (await notice()) === null, { what: 'the warning to go' });
      cursor = await harbour.logCursor();
      await harbour.emit(event, keys.publicKey);
      const again = await waitFor(notice, { timeoutMs: 15_000, what: 'the warning again' });
      assert.match(again, /already sent back to it once/);
      await checked(cursor);
      await inPage(app.session, 'return (await T.session.authedFetch(args[0], "/me/permissions")).status;', [harbour.url]);
      assert.deepEqual(await profilePatches(cursor), []);
    });

    it('warns on another picture in the "/users" answer and puts the right one back', async () => {
      const cursor = await harbour.logCursor();
      await harbour.script({
        method: 'GET',
        path: `/users/${keys.publicKey}`,
        status: 200,
        body: { publicKey: keys.publicKey, username: 'Robin', nickname: null, pfp: OTHER_PIC, role: 'member', status: 'online' },
      });
      await harbour.emit({ type: 'PROFILE_UPDATED', publicKey: keys.publicKey }, keys.publicKey);

      await waitFor(async () => /shows a picture for you/.test((await notice()) ?? ''), {
        timeoutMs: 15_000,
        what: 'the warning about the picture',
      });
      assert.match(await notice(), /Harbour/);
      const patches = await waitFor(
        async () => {
          const list = await profilePatches(cursor);
          return list.length >= 2 ? list : null;
        },
        { timeoutMs: 15_000, what: 'the right picture sent back' },
      );
      assert.deepEqual(patches, [{ username: 'Robin', pfp: PIC }, { encryptionPublicKey: keys.encryptionPublicKey }]);
      assert.equal(stateUser(await harbour.state()).pfp, PIC);
    });

    it('warns on another name in the own row of the member list', async () => {
      const cursor = await harbour.logCursor();
      await harbour.script({
        method: 'GET',
        path: '/members',
        status: 200,
        body: [{ publicKey: keys.publicKey, username: 'Eve', pfp: PIC, role: 'member', joinedAt: new Date().toISOString() }],
      });
      // The member list is asked for afresh when the server is selected again.
      const [status, error] = await inPage(
        app.session,
        `const root = T.root();
         root.selectServer(null);
         await new Promise((r) => setTimeout(r, 0));
         root.selectServer(args[0]);`,
        [harbour.url],
      );
      assert.equal(status, 'ok', error);

      await waitFor(async () => /shows a name for you/.test((await notice()) ?? ''), {
        timeoutMs: 15_000,
        what: 'the warning about the name in the member list',
      });
      const patches = await waitFor(
        async () => {
          const list = await profilePatches(cursor);
          return list.length >= 2 ? list : null;
        },
        { timeoutMs: 15_000, what: 'the right name sent back' },
      );
      assert.deepEqual(patches, [{ username: 'Robin', pfp: PIC }, { encryptionPublicKey: keys.encryptionPublicKey }]);
    });
  });
});
