// What a broken or hostile joined server can do to the program, in the real program against two
// test chat servers: it cannot end or rewrite a friendship made on the other server, a flood of
// messages for channels it never listed leaves the read state as it was, and a flood of mentions
// plays the mention cue only a few times. The web process's memory is measured around the flood.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startChatServer } from './lib/chatServer.mjs';
import { programMemoryMb } from './lib/processMemory.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { Peer } from './lib/peer.mjs';
import { startProgram, startWithIdentity, stopApp } from './lib/profiles.mjs';
import { waitFor } from './lib/webdriver.mjs';

const FLOOD = 10_000;
/** The shortest gap between two mention cues. */
const CUE_INTERVAL_MS = 400;

/** PSS in whole MB of the program's web processes and of all its processes. */
function memory(pid) {
  const { web, total } = programMemoryMb(pid);
  return { web: Math.round(web), total: Math.round(total) };
}

describe('a hostile joined server', () => {
  const keys = makeKeys();
  const bea = new Peer('Bea');
  const otherKey = makeKeys().encryptionPublicKey;
  let chatA;
  let chatB;
  let app;
  let beaKey;

  before(async () => {
    chatA = await startChatServer({ demo: true });
    chatB = await startChatServer({ demo: true });
    for (const chat of [chatA, chatB]) {
      const joined = await bea.join(chat.url);
      assert.equal(joined.body?.status, 'active', JSON.stringify(joined));
      await chat.seed({ members: [{ publicKey: keys.publicKey, username: 'Robin', encryptionPublicKey: keys.encryptionPublicKey }] });
    }
    // The friendship with Bea was made on A.
    await chatA.seed({ friends: [{ a: keys.publicKey, b: bea.publicKey, since: '2025-06-01T00:00:00.000Z' }] });
    app = await startWithIdentity(keys, {
      servers: [
        { id: 'a', name: 'A', url: chatA.url },
        { id: 'b', name: 'B', url: chatB.url },
      ],
      activeServerUrl: chatA.url,
    });
    const friend = await waitFor(() => bea_(), { timeoutMs: 15_000, what: 'Bea on the friend list' });
    assert.equal(friend.relayServerUrl, chatA.url);
    assert.ok(friend.encryptionPublicKey, 'Bea has a key');
    beaKey = friend.encryptionPublicKey;
  });

  after(async () => {
    bea.close();
    if (app) await stopApp(app);
    await chatA?.stop();
    await chatB?.stop();
    clearCredential('identity');
  });

  const session = () => app.session;

  function page(expression) {
    return session().executeScript(`const s = window.__VOSTRAL_TEST__.useAppStore.getState(); return ${expression};`);
  }

  function bea_() {
    return page(`s.friends.find((f) => f.publicKey === ${JSON.stringify(bea.publicKey)}) ?? null`);
  }

  /** The friend keys in the persisted friend list. */
  async function cachedFriendKeys() {
    const text = await session().executeScript(`return localStorage.getItem('friends-cache');`);
    return JSON.parse(text ?? '[]').map((f) => f.publicKey);
  }

  async function socketsReady() {
    for (const chat of [chatA, chatB]) {
      await waitFor(async () => (await chat.sockets()).some((s) => s.publicKey === keys.publicKey), {
        timeoutMs: 15_000,
        what: `the program's socket to ${chat.url}`,
      });
    }
  }

  /** Sends a friend request on B and waits until the program holds it: whatever B sent before has been handled. */
  let markers = 0;
  async function markerFromB() {
    const id = `marker-${++markers}`;
    const event = { type: 'FRIEND_REQUEST_RECEIVED', id, requesterId: bea.publicKey, requesterUsername: 'Bea', requesterPfp: null, createdAt: new Date().toISOString() };
    assert.equal(await chatB.emit(event, keys.publicKey), 1);
    await waitFor(() => page(`(s.incomingFriendRequests[${JSON.stringify(chatB.url)}] ?? []).some((r) => r.id === ${JSON.stringify(id)})`), {
      what: `the marker request ${id}`,
    });
  }

  it('another server listing a known friend with another key and an older friendship changes neither key nor relay, only flags it', async () => {
    await chatB.script({
      method: 'GET',
      path: '/friends',
      status: 200,
      body: [{ publicKey: bea.publicKey, username: 'Bea', pfp: null, encryptionPublicKey: otherKey, since: '2020-01-01T00:00:00.000Z' }],
    });
    // Bea is known from the stored friend list when the program starts again.
    await stopApp(app);
    app = await startProgram(app.profile);
    const friend = await waitFor(async () => ((await bea_())?.crossServerKeyMismatch ? bea_() : null), {
      timeoutMs: 15_000,
      what: 'the key mismatch to be flagged',
    });
    assert.equal(friend.encryptionPublicKey, beaKey);
    assert.equal(friend.relayServerUrl, chatA.url);
    assert.equal(friend.since, '2025-06-01T00:00:00.000Z');
    await chatB.clearScripts();
  });

  it('"FRIEND_REMOVED" from another server changes nothing; from the friendship\'s server it removes the friend', async () => {
    await socketsReady();
    assert.equal(await chatB.emit({ type: 'FRIEND_REMOVED', publicKey: bea.publicKey }, keys.publicKey), 1);
    await markerFromB();
    assert.equal((await bea_())?.relayServerUrl, chatA.url);
    assert.ok((await cachedFriendKeys()).includes(bea.publicKey));

    assert.equal(await chatA.emit({ type: 'FRIEND_REMOVED', publicKey: bea.publicKey }, keys.publicKey), 1);
    await waitFor(async () => (await bea_()) === null, { what: 'Bea removed by her relay server' });
    assert.ok(!(await cachedFriendKeys()).includes(bea.publicKey));
  });

  function newMessage(id, channelId, extra = {}) {
    return {
      type: 'NEW_MESSAGE',
      id,
      channelId,
      roomId: channelId,
      senderId: bea.publicKey,
      senderName: 'Bea',
      content: 'flood',
      timestamp: new Date().toISOString(),
      messageType: 'text',
      mentionedPublicKeys: [],
      ...extra,
    };
  }

  /** Sends one message to a listed channel and waits until it shows unread: everything before it was handled. */
  let nextId = 1_000_000;
  async function markerOnA(channelId) {
    await page(`(s.markChannelRead(${JSON.stringify(chatA.url)}, ${JSON.stringify(channelId)}), true)`);
    assert.equal(await chatA.emit(newMessage(++nextId, channelId), keys.publicKey), 1);
    await waitFor(() => page(`s.readState[${JSON.stringify(chatA.url)}]?.[${JSON.stringify(channelId)}]?.unread === true`), {
      timeoutMs: 60_000,
      what: `the marker in #${channelId}`,
    });
  }

  async function openChannel(channelId) {
    await waitFor(() => page(`(s.cache[${JSON.stringify(chatA.url)}]?.channels ?? []).length > 0`), { timeoutMs: 15_000, what: "A's channels" });
    await session().executeScript(`window.__VOSTRAL_TEST__.root().selectChannel(arguments[0]);`, [channelId]);
    await waitFor(() => session().executeScript('return window.__VOSTRAL_TEST__.root().activeChannelId;').then((id) => id === channelId), {
      what: `#${channelId} on screen`,
    });
  }

  it('floods of messages and voice and profile events for made-up channels and users leave the read state, voice rooms and storage as they were', async (t) => {
    await socketsReady();
    await openChannel('general');
    await markerOnA('random');
    const listed = await page(`s.cache[${JSON.stringify(chatA.url)}].channels.map((c) => c.id)`);
    const storageBefore = await session().executeScript('return localStorage.length;');
    const pid = app.program.child.pid;
    const before = memory(pid);

    for (let round = 0; round < 3; round++) {
      const burst = Array.from({ length: FLOOD }, (_, i) =>
        newMessage(++nextId, `made-up-${round}-${i}`, { mentionedPublicKeys: [keys.publicKey] }),
      );
      assert.equal(await chatA.emitBurst(burst, keys.publicKey), FLOOD);
    }
    await markerOnA('code');
    const right = memory(pid);

    const readState = await page(`s.readState[${JSON.stringify(chatA.url)}]`);
    for (const id of Object.keys(readState)) assert.ok(listed.includes(id), `read state for unlisted channel ${id}`);
    assert.equal(await session().executeScript('return localStorage.length;'), storageBefore);

    // Memory once the page has had time to collect what the flood left behind.
    await sleep(30_000);
    const later = memory(pid);
    t.diagnostic(
      `PSS of the web processes (all processes): ${before.web} MB (${before.total} MB) before, ${right.web} MB (${right.total} MB) right after ${3 * FLOOD} messages for made-up channels, ${later.web} MB (${later.total} MB) 30 s later`,
    );

    // Voice rooms and profile changes of made-up channels and users.
    const others = Array.from({ length: 2_000 }, (_, i) => [
      { type: 'VOICE_STATE', channelId: `made-up-voice-${i}`, participants: ['x'], mutedIdentities: [], deafenedIdentities: [] },
      { type: 'PROFILE_UPDATED', publicKey: `made-up-user-${i}`.padEnd(43, 'x') },
    ]).flat();
    assert.equal(await chatA.emitBurst(others, keys.publicKey), others.length);
    await markerOnA('design');
    const voiceRooms = await page(`Object.keys(s.cache[${JSON.stringify(chatA.url)}].voiceParticipants)`);
    for (const id of voiceRooms) assert.ok(listed.includes(id), `voice room for unlisted channel ${id}`);
    assert.equal(await session().executeScript('return localStorage.length;'), storageBefore);
  });

  it('a flood of mentions plays the mention cue only a few times', async (t) => {
    await openChannel('general');
    const audio = await session().executeScript(`
      if (typeof AudioContext === 'undefined') return false;
      window.__oscillators = [];
      const original = AudioContext.prototype.createOscillator;
      AudioContext.prototype.createOscillator = function () {
        window.__oscillators.push(performance.now());
        return original.call(this);
      };
      window.__floodStart = performance.now();
      return true;`);
    assert.equal(audio, true, 'the page has Web Audio');
    const burst = Array.from({ length: FLOOD }, () => newMessage(++nextId, 'random', { mentionedPublicKeys: [keys.publicKey] }));
    assert.equal(await chatA.emitBurst(burst, keys.publicKey), FLOOD);
    await markerOnA('announcements');
    const { times, elapsed } = await session().executeScript(
      'return { times: window.__oscillators, elapsed: performance.now() - window.__floodStart };',
    );
    // Each mention cue is two notes, started together.
    const cues = times.filter((_, i) => i % 2 === 0);
    t.diagnostic(`${FLOOD} mentions in ${Math.round(elapsed)} ms played the mention cue ${cues.length} times`);
    assert.ok(cues.length >= 1, 'the cue played');
    assert.ok(cues.length <= Math.floor(elapsed / CUE_INTERVAL_MS) + 1, `${cues.length} cues in ${Math.round(elapsed)} ms`);
    // The times are taken where the notes are made, a step after the limiter reads its clock: on a
    // busy machine the page's thread can be held up between the two for some milliseconds at one
    // cue and not at the next. A limiter that let two cues through would put them almost together.
    for (let i = 1; i < cues.length; i++) {
      assert.ok(cues[i] - cues[i - 1] >= CUE_INTERVAL_MS / 2, `cues ${Math.round(cues[i] - cues[i - 1])} ms apart`);
    }
    const mentions = await page(`s.readState[${JSON.stringify(chatA.url)}].random.mentionCount`);
    assert.ok(mentions > 0);
  });
});
