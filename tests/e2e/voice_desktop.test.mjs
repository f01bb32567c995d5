// Voice in the desktop program: its web view has no WebRTC, so the host's room engine carries the
// room. Here the media server address leads nowhere: the join asks for a room token, fails, and
// the user panel offers "Join" again.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { seedIdentity, startProgram, stopApp } from './lib/profiles.mjs';
import { clickButton, waitForText } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

describe('voice in the desktop program', () => {
  const keys = makeKeys();
  let server;
  let app;

  before(async () => {
    server = await startChatServer({ demo: true });
    await server.seed({ members: [{ publicKey: keys.publicKey, username: 'Vic' }] });
    await server.control('POST', '/voice/media', { livekitUrl: 'ws://127.0.0.1:9' });
    // The demo's admin goes by the nickname "Admiral": that is the name the room lists.
    await server.seed({ voiceState: { lounge: { participants: ['Admiral'], mutedIdentities: [], deafenedIdentities: [] } } });
    const profile = await seedIdentity(keys, {
      username: 'Vic',
      servers: [{ id: 'main', name: 'Main', url: server.url }],
      activeServerUrl: server.url,
    });
    app = await startProgram(profile);
  });

  after(async () => {
    if (app) await stopApp(app);
    await server?.stop();
    clearCredential('identity');
  });

  const tokenRequests = async () =>
    (await server.log()).filter((e) => e.kind === 'http' && e.path === '/get-voice-token');
  const joinOffered = () =>
    waitFor(
      () =>
        app.session.executeScript(
          `return Array.from(document.querySelectorAll('[data-region="bottom-panel"] button')).some((b) => b.textContent.trim() === 'Join' && !b.disabled);`,
        ),
      { timeoutMs: 30_000, what: 'the Join button after the failed join' },
    );

  it('a double press on a voice channel opens the panel, which tries the room and offers Join again', async () => {
    const { session } = app;
    const row = await waitFor(
      () =>
        session.executeScript(`
          const region = document.querySelector('[data-region="server-sidebar"]');
          const rows = region ? Array.from(region.querySelectorAll('*')).filter((e) => e.textContent === 'Lounge' && e.children.length === 0) : [];
          return rows[0] ?? null;`),
      { timeoutMs: 20_000, what: 'the Lounge row' },
    );
    await session.executeScript('arguments[0].click(); arguments[0].click();', [row]);
    await waitFor(async () => (await tokenRequests()).length > 0, { timeoutMs: 15_000, what: 'the token request' });
    await joinOffered();
    const firstTry = (await tokenRequests()).length;
    const panel = await session.executeScript(`return document.querySelector('[data-region="bottom-panel"]').innerText;`);
    assert.match(panel, /VOICE CONNECTED/);
    assert.match(panel, /# lounge/);
    assert.doesNotMatch(panel, /Voice needs the host's room engine/);
    // The channel's view lists who the server says is in the room.
    const listed = await session.executeScript(
      `return Array.from(document.querySelectorAll('[data-region="voice-channel-view"] [data-participant]')).map((e) => e.getAttribute('data-participant'));`,
    );
    assert.ok(listed.length > 0, 'the demo lounge lists its participant');
    const connection = await session.executeScript('return window.__VOSTRAL_TEST__.useAppStore.getState().voiceConnection;');
    assert.deepEqual(connection, { serverUrl: server.url, channelId: 'lounge' });

    // A participant row's right-click opens the participant menu; its volume shows on the row.
    const participant = listed[0];
    await session.executeScript(
      `const row = document.querySelector('[data-region="server-sidebar"] [data-participant="' + arguments[0] + '"]');
       row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 200 }));`,
      [participant],
    );
    await waitForText(session, 'Only affects your device');
    const menu = await session.executeScript(`return document.querySelector('[role="menu"]').innerText;`);
    assert.match(menu, /View Profile/);
    assert.match(menu, /VOLUME|Volume/);
    await session.executeScript(
      `const input = document.querySelector('[role="menu"] input[type="range"]');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '1.5');
       input.dispatchEvent(new Event('input', { bubbles: true }));`,
    );
    await waitFor(
      () =>
        session.executeScript(
          `const row = document.querySelector('[data-region="server-sidebar"] [data-participant="' + arguments[0] + '"] [data-volume]');
           return row ? row.textContent : null;`,
          [participant],
        ).then((text) => text === '150%'),
      { what: 'the volume on the participant row' },
    );
    // Kept under the member's key, not the name.
    const stored = await session.executeScript(`return localStorage.getItem('vostral-participant-volumes');`);
    assert.deepEqual(Object.values(JSON.parse(stored)), [1.5]);
    assert.ok(!Object.keys(JSON.parse(stored)).includes(participant));

    // Trying again asks for a new token and fails the same way.
    await clickButton(session, 'Join');
    await waitFor(async () => (await tokenRequests()).length > firstTry, { timeoutMs: 15_000, what: 'the second token request' });
    await joinOffered();
  });
});
