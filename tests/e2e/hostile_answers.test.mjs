// A chat server that answers junk must not blank the window: answers and socket messages that do
// not fit are dropped or repaired where they enter the client, every region of the window has its
// own error boundary, and a bad copy kept from an earlier start is pruned at the next one, even
// when the server then only answers errors.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { seedIdentity, startProgram, stopApp } from './lib/profiles.mjs';
import { inPage } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const LONE = '\uD800';

const good = (id, position, extra = {}) => ({ id, name: id, type: 'text', groupId: 'g-text', position, ...extra });

/** What the window shows: whether the chat window is drawn, its failed regions, the listed channels. */
function windowState(session) {
  return session.executeScript(`
    const root = document.querySelector('[data-region="app-root"]');
    return {
      drawn: !!root && !!document.querySelector('[data-region="server-sidebar"]'),
      failed: [...document.querySelectorAll('[data-region-error]')].map((el) => el.getAttribute('data-region-error')),
      channels: [...document.querySelectorAll('[data-region="server-sidebar"] [data-channel-id]')].map((el) => el.getAttribute('data-channel-id')),
      sidebar: document.querySelector('[data-region="server-sidebar"]')?.innerText ?? null,
      header: document.querySelector('[data-region="chat-view"]') ? document.body.innerText : '',
    };`);
}

function storedChannels(session, url) {
  return session.executeScript('return window.__VOSTRAL_TEST__.useAppStore.getState().cache[arguments[0]]?.channels ?? null;', [url]);
}

/** Selects the DM view and the server again, so the server's data is asked for afresh. */
async function reloadServer(session, url) {
  const [status, error] = await inPage(
    session,
    `const root = T.root();
     root.selectServer(null);
     await new Promise((r) => setTimeout(r, 0));
     root.selectServer(args[0]);`,
    [url],
  );
  assert.equal(status, 'ok', error);
}

async function waitForChannels(session, url, expected, what) {
  return waitFor(
    async () => {
      const ids = ((await storedChannels(session, url)) ?? []).map((c) => c.id).sort();
      return JSON.stringify(ids) === JSON.stringify([...expected].sort()) ? ids : null;
    },
    { timeoutMs: 15_000, what },
  );
}

async function assertWindowWhole(session, what) {
  const state = await waitFor(
    async () => {
      const now = await windowState(session);
      return now.drawn ? now : null;
    },
    { what: `the chat window drawn after ${what}` },
  );
  assert.deepEqual(state.failed, [], `no region failed after ${what}`);
  return state;
}

describe('a hostile chat server', () => {
  const keys = makeKeys();
  let server;
  let profile;
  let app;
  const entry = () => ({ id: 'main', name: 'Main', url: server.url });

  before(async () => {
    server = await startChatServer({ demo: true });
    await server.seed({ members: [{ publicKey: keys.publicKey, username: 'Robin' }] });
    profile = await seedIdentity(keys, { servers: [entry()], activeServerUrl: server.url });
    app = await startProgram(profile);
    await waitForChannels(app.session, server.url, ['general', 'random', 'announcements', 'design', 'code', 'lounge', 'gaming'], 'the demo channels');
  });

  after(async () => {
    if (app) await stopApp(app);
    if (server) await server.stop();
    clearCredential('identity');
  });

  it('survives "/channels" and "/channel-groups" answering [null]', async () => {
    const { session } = app;
    await server.script({ method: 'GET', path: '/channels', status: 200, body: [null] });
    await server.script({ method: 'GET', path: '/channel-groups', status: 200, body: [null] });
    await reloadServer(session, server.url);
    await waitForChannels(session, server.url, [], 'the empty channel list');
    await assertWindowWhole(session, '[null] answers');
    await server.clearScripts();
  });

  it('keeps the channels that fit out of a list of junk, a lone-surrogate id and an object description', async () => {
    const { session } = app;
    const body = [
      null,
      7,
      'general',
      [good('nested', 0)],
      { id: { evil: true }, name: 'x', type: 'text', position: 0 },
      good(`bad${LONE}id`, 1),
      good('general', 2, { description: { html: '<img src=x onerror=alert(1)>' } }),
      good('random', 3, { description: 'Anything goes', colour: 'kept as sent' }),
    ];
    await server.script({ method: 'GET', path: '/channels', status: 200, body });
    await server.script({ method: 'GET', path: '/channel-groups', status: 200, body: [null, { id: 'g-text', name: 'Text', position: 0 }, { id: 5 }] });
    await reloadServer(session, server.url);
    await waitForChannels(session, server.url, ['general', 'random'], 'the channels that fit');
    const channels = await storedChannels(session, server.url);
    assert.deepEqual(channels, [good('general', 2), good('random', 3, { description: 'Anything goes', colour: 'kept as sent' })], 'the object description is left out, the rest kept as sent');

    // Opening the channel whose description was repaired draws its header and timeline.
    const [status, error] = await inPage(session, `T.root().selectChannel('general');`);
    assert.equal(status, 'ok', error);
    await waitFor(() => session.executeScript(`return !!document.querySelector('[data-region="chat-view"][data-channel-id="general"]');`), {
      what: 'the chat view of general',
    });
    const state = await assertWindowWhole(session, 'a list of junk');
    assert.deepEqual(state.channels.sort(), ['general', 'random']);
    assert.match(state.header, /No description/);
    await server.clearScripts();
  });

  it('survives socket messages that do not fit: an object description, a lone-surrogate id, junk lists', async () => {
    const { session } = app;
    await reloadServer(session, server.url);
    await waitForChannels(session, server.url, ['general', 'random', 'announcements', 'design', 'code', 'lounge', 'gaming'], 'the demo channels again');
    const delivered = await server.emitBurst([
      { type: 'CHANNEL_UPDATED', channel: { id: 'general', name: 'general', description: { nested: ['object'] } } },
      { type: 'CHANNEL_UPDATED', channel: { id: 'random', description: 'still a text' } },
      { type: 'CHANNEL_CREATED', channel: good(`x${LONE}`, 9) },
      { type: 'CHANNEL_CREATED', channel: { id: 'half', name: 'half' } },
      { type: 'CHANNEL_GROUP_CREATED', group: null },
      { type: 'CHANNEL_ARRANGEMENT_UPDATED', groups: [null, 3], channels: [null, { id: 'code', position: 'first' }, { id: 'design', position: 9 }] },
      { type: 'PRESENCE_SNAPSHOT', presences: [null] },
      { type: 'STATUS_CHANGED', publicKey: { a: 1 }, status: 'online' },
      { type: 'VOICE_STATE', channelId: 'lounge', participants: [null, { name: 'x' }, 'Ann'] },
      { type: 'ROLES_UPDATED', roles: [null, 'admin', { id: 'r', name: { x: 1 } }] },
      { type: 'MEMBER_JOINED', member: null },
      { type: 'NEW_MESSAGE', channelId: 'general', id: 1, content: { html: 'x' }, senderId: 'a', senderName: 'A', timestamp: 'now' },
      { type: 'NEW_MESSAGE', channelId: `c${LONE}`, id: 2, content: 'x', senderId: 'a', senderName: 'A', timestamp: 'now' },
      '[null]',
      'null',
      '{"type":{}}',
      'not json',
    ]);
    assert.ok(delivered > 0);
    const state = await waitFor(
      async () => {
        const channels = (await storedChannels(session, server.url)) ?? [];
        const random = channels.find((c) => c.id === 'random');
        const design = channels.find((c) => c.id === 'design');
        return random?.description === 'still a text' && design?.position === 9 ? channels : null;
      },
      { what: 'the messages that fit applied' },
    );
    const general = state.find((c) => c.id === 'general');
    assert.equal(general.description, 'Say hello to everyone', 'the object description changed nothing');
    assert.equal(state.find((c) => c.id === 'code').position, 1);
    assert.deepEqual(state.map((c) => c.id).filter((id) => id.startsWith('x') || id === 'half'), []);
    const voice = await session.executeScript('return window.__VOSTRAL_TEST__.useAppStore.getState().cache[arguments[0]].voiceParticipants.lounge;', [server.url]);
    assert.deepEqual(voice, ['Ann']);

    const [status, error] = await inPage(session, `T.root().selectChannel('general');`);
    assert.equal(status, 'ok', error);
    await assertWindowWhole(session, 'junk socket messages');
  });

  it('survives junk in the other answers: members, presence, voice, read state, roles, emojis, history', async () => {
    const { session } = app;
    const junk = [null, 1, 'x', [], { publicKey: { a: 1 } }, { publicKey: `k${LONE}` }];
    for (const [path, body] of [
      ['/members', junk],
      ['/presence', [null]],
      ['/voice-state', { lounge: { participants: [null, 5] }, gaming: null }],
      ['/me/read-state', { general: { unread: 'yes', mentionCount: {} }, random: null }],
      ['/me/permissions', { permissions: [null, {}], role: {} }],
      ['/roles', junk],
      ['/emojis', { version: '9', emojis: [null, { name: {}, url: 1 }] }],
      ['/chat-history', [null, { id: 'x' }, { id: 1, content: {}, senderId: 'a', senderName: 'A', timestamp: 't' }]],
      ['/server-settings', [null]],
    ]) {
      await server.script({ method: 'GET', path, status: 200, body });
    }
    await reloadServer(session, server.url);
    const [status, error] = await inPage(session, `T.root().selectChannel('random');`);
    assert.equal(status, 'ok', error);
    await waitFor(async () => (await server.log()).some((e) => e.kind === 'http' && e.path?.startsWith('/chat-history')), {
      what: 'the history request',
    });
    await waitFor(() => session.executeScript(`return !!document.querySelector('[data-region="chat-view"][data-channel-id="random"]');`), {
      what: 'the chat view of random',
    });
    await assertWindowWhole(session, 'junk answers');
    await server.clearScripts();
  });

  it('comes back with a working window after a restart on a poisoned copy while the server answers 500', async () => {
    let { session } = app;
    const channelsKey = `channels-cache:${keys.publicKey}:${server.url}`;
    const membersKey = `members-cache:${keys.publicKey}:${server.url}`;
    // A copy as an earlier version could have stored it, straight from a hostile answer.
    const poisoned = JSON.stringify({
      channels: [null, good(`bad${LONE}`, 0), good('general', 1, { description: { a: 1 } }), good('random', 2), 'junk'],
      channelGroups: [null, { id: 'g-text', name: 'Text Channels', position: 0 }, { id: 'g-x', position: 'top' }],
    });
    await session.executeScript('localStorage.setItem(arguments[0], arguments[1]); localStorage.setItem(arguments[2], "[null, 5]");', [
      channelsKey,
      poisoned,
      membersKey,
    ]);
    await stopApp(app);
    app = null;

    await server.script({ method: '*', path: '/channels', status: 500, body: { error: 'down' } });
    await server.script({ method: '*', path: '/channel-groups', status: 500, body: { error: 'down' } });
    await server.script({ method: '*', path: '/members', status: 500, body: { error: 'down' } });
    app = await startProgram(profile);
    session = app.session;

    await waitForChannels(session, server.url, ['general', 'random'], 'the cached channels that pass');
    const state = await assertWindowWhole(session, 'a restart on a poisoned copy');
    assert.deepEqual(state.channels.sort(), ['general', 'random']);
    const stored = await session.executeScript('return [localStorage.getItem(arguments[0]), localStorage.getItem(arguments[1])];', [
      channelsKey,
      membersKey,
    ]);
    assert.deepEqual(JSON.parse(stored[0]), {
      channels: [good('general', 1), good('random', 2)],
      channelGroups: [{ id: 'g-text', name: 'Text Channels', position: 0 }],
    });
    assert.deepEqual(JSON.parse(stored[1]), []);

    // The server comes back: its answer replaces the copy as before.
    await server.clearScripts();
    await reloadServer(session, server.url);
    await waitForChannels(session, server.url, ['general', 'random', 'announcements', 'design', 'code', 'lounge', 'gaming'], 'the demo channels after the restart');
    await assertWindowWhole(session, 'the server coming back');
  });
});
