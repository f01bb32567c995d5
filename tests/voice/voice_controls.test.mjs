// Mute, deafen, volumes, server mute, device switch and leaving, in Chromium against a real
// media server, with a second participant who speaks and listens.
// Vite serves the test page from web/ and allows one development server per project.
// lanes: exclusive vite-dev-server
import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';
import { RoomServiceClient } from 'livekit-server-sdk';
import { waitFor } from '../e2e/lib/webdriver.mjs';
import { harness } from './lib/browser.mjs';
import { startVoiceRig } from './lib/voiceRig.mjs';

let rig;
before(async () => {
  rig = await startVoiceRig();
}, { timeout: 40 * 60_000 });
after(() => rig?.stop());
afterEach(() => rig?.closePages());

/** Two joined people in `channelId`, each page waiting until it plays the other. */
async function pair(channelId, annSettings = {}) {
  const [ann, bob] = await rig.members(`ann-${channelId}`, `bob-${channelId}`);
  const annPage = await rig.page();
  const bobPage = await rig.page();
  const annJoin = await rig.join(annPage, ann, { channelId, ...annSettings });
  assert.equal(annJoin.view.connected, true, JSON.stringify(annJoin.errors));
  await rig.join(bobPage, bob, { channelId });
  for (const [page, other] of [[annPage, bob.name], [bobPage, ann.name]]) {
    await waitFor(async () => (await rig.state(page)).remote.some((r) => r.identity === other), {
      timeoutMs: 20_000,
      what: `${other}'s audio subscribed`,
    });
  }
  return { ann, bob, annPage, bobPage };
}

/** The levels of `identity` as `page` receives it: before and after its gain, over about a second. */
const sample = (page, identity, count = 20) => harness(page, 'return h.sampleLevels(args[0], args[1], 50)', identity, count);

const loudest = (samples, field) => Math.max(...samples.map((s) => s[field]));

/** Waits until the other side hears `identity` (loud) or hears nothing of them (silent). */
async function heard(page, identity, loud) {
  await waitFor(
    async () => {
      const level = loudest(await sample(page, identity, 10), 'before');
      return loud ? level > 0.01 : level < 0.001;
    },
    { timeoutMs: 20_000, what: `${identity} ${loud ? 'heard' : 'silent'}` },
  );
}

test('the other voice plays at the volume set for it, and not at all when deafened', { timeout: 180_000 }, async () => {
  const { bob, annPage } = await pair('room-1');
  await heard(annPage, bob.name, true);
  await harness(annPage, 'h.setVolume(args[0], 2)', bob.name);
  await waitFor(
    async () => {
      const speaking = (await sample(annPage, bob.name)).filter((s) => s.before > 0.005);
      if (speaking.length < 5) return false;
      const ratios = speaking.map((s) => s.after / s.before).sort((a, b) => a - b);
      const median = ratios[Math.floor(ratios.length / 2)];
      return median > 1.8 && median < 2.2;
    },
    { timeoutMs: 20_000, what: 'bob played at twice his level' },
  );
  await harness(annPage, 'return h.toggleDeafen()');
  const state = await rig.state(annPage);
  assert.deepEqual(state.remote.filter((r) => r.identity === bob.name).map((r) => r.gain), [0]);
  // The analyser behind the gain still holds the last few milliseconds from before.
  await waitFor(async () => loudest(await sample(annPage, bob.name, 3), 'after') === 0, { what: 'silence after the gain' });
  const deafened = await sample(annPage, bob.name);
  assert.ok(loudest(deafened, 'before') > 0.005, 'bob still speaks');
  assert.equal(loudest(deafened, 'after'), 0);
  // Deafening muted the microphone too: bob no longer hears ann.
  assert.equal(state.view.micOn, false);
  assert.deepEqual(state.sounds.slice(-1), ['deafenOn']);
});

test('mute and deafen: muting silences us for the other side; the mic on undeafens first', { timeout: 180_000 }, async () => {
  const { ann, annPage, bobPage } = await pair('room-2');
  await heard(bobPage, ann.name, true);
  await harness(annPage, 'return h.toggleMic()');
  await heard(bobPage, ann.name, false);
  await harness(annPage, 'return h.toggleDeafen()');
  await harness(annPage, 'return h.toggleMic()');
  const state = await rig.state(annPage);
  assert.deepEqual(state.sounds.slice(-4), ['micOff', 'deafenOn', 'deafenOff', 'micOn']);
  assert.deepEqual([state.view.micOn, state.view.deafened], [true, false]);
  await heard(bobPage, ann.name, true);
  await waitFor(async () => {
    const voice = (await rig.chat.control('GET', '/voice')).voiceState['room-2'];
    return voice.mutedIdentities.length === 0 && voice.deafenedIdentities.length === 0;
  }, { what: 'the reports back at unmuted' });
});

test('server muted at join: muted for everyone, the mic button does nothing, the own choice stays', { timeout: 180_000 }, async () => {
  const [ann, bob] = await rig.members('ann-muted', 'bob-muted');
  await rig.chat.control('POST', '/voice/server-state', { publicKey: ann.publicKey, serverMuted: true });
  const annPage = await rig.page();
  const bobPage = await rig.page();
  const joined = await rig.join(annPage, ann, { channelId: 'room-3', micEnabled: true });
  assert.deepEqual([joined.view.connected, joined.view.serverMuted, joined.view.micOn], [true, true, false]);
  assert.deepEqual(joined.requests.at(-1).body, { channelId: 'room-3', muted: true, deafened: false });
  await rig.join(bobPage, bob, { channelId: 'room-3' });
  await harness(annPage, 'return h.toggleMic()');
  const state = await rig.state(annPage);
  assert.equal(state.view.micOn, false);
  assert.equal(state.settings.micEnabled, true);
  assert.deepEqual(state.sounds, ['selfJoin', 'participantJoin']);
  await waitFor(async () => (await rig.state(bobPage)).remote.some((r) => r.identity === ann.name), {
    timeoutMs: 20_000,
    what: "ann's track at bob",
  });
  await heard(bobPage, ann.name, false);
  assert.deepEqual((await rig.chat.control('GET', '/voice')).voiceState['room-3'].mutedIdentities, [ann.name]);
});

test('switching the microphone while muted keeps it muted', { timeout: 180_000 }, async () => {
  const { ann, annPage, bobPage } = await pair('room-4', { micEnabled: false });
  await heard(bobPage, ann.name, false);
  const inputs = await harness(annPage, 'return h.audioInputs()');
  const other = inputs.find((id) => id !== 'default' && id !== '');
  assert.ok(other, `a second capture device among ${JSON.stringify(inputs)}`);
  await harness(annPage, 'return h.switchDevice(args[0])', other);
  const state = await rig.state(annPage);
  assert.deepEqual(state.errors, []);
  assert.equal(state.view.micOn, false);
  // Long enough for a live microphone to be heard.
  const samples = await sample(bobPage, ann.name, 40);
  assert.ok(loudest(samples, 'before') < 0.001, `ann stays silent: ${loudest(samples, 'before')}`);
  // Unmuting afterwards sends the new microphone.
  await harness(annPage, 'return h.toggleMic()');
  await heard(bobPage, ann.name, true);
});

test('leaving posts the remaining identities and the other side hears the departure', { timeout: 180_000 }, async () => {
  const { ann, bob, annPage, bobPage } = await pair('room-5');
  const cursor = await rig.chat.logCursor();
  await harness(annPage, 'return h.leave()');
  const state = await rig.state(annPage);
  assert.deepEqual(state.participantsChanges.at(-1), ['room-5', []]);
  assert.equal(state.disconnects, 1);
  assert.deepEqual(state.sounds.slice(-1), ['selfLeave']);
  assert.deepEqual(state.requests.at(-1), { method: 'POST', path: '/voice-state', body: { channelId: 'room-5', participants: [bob.name] } });
  const posts = (await rig.chat.log(cursor)).filter(
    (e) => e.kind === 'http' && e.method === 'POST' && e.path === '/voice-state' && e.publicKey === ann.publicKey,
  );
  assert.deepEqual(posts.map((e) => e.body), [{ channelId: 'room-5', participants: [bob.name] }]);
  await waitFor(async () => (await rig.state(bobPage)).sounds.includes('participantLeave'), {
    timeoutMs: 20_000,
    what: 'the departure at bob',
  });
  assert.ok(!(await rig.state(bobPage)).participantsChanges.at(-1)[1].includes(ann.name));
});

test('removed by the media server: the session resets, plays the leave sound and reports who is left', { timeout: 180_000 }, async () => {
  const { ann, bob, annPage } = await pair('room-6');
  const cursor = await rig.chat.logCursor();
  const rooms = new RoomServiceClient(rig.media.httpUrl, rig.media.apiKey, rig.media.apiSecret);
  await rooms.removeParticipant('room-6', ann.name);
  await waitFor(async () => !(await rig.state(annPage)).view.connected, { timeoutMs: 20_000, what: 'ann disconnected' });
  const state = await rig.state(annPage);
  assert.match(state.logs.at(-1), /^\[VoiceRoom\] disconnected, reason: /);
  assert.deepEqual(state.sounds.slice(-1), ['selfLeave']);
  assert.equal(state.disconnects, 0, 'the panel stays with its Join button');
  await waitFor(async () => {
    const posts = (await rig.chat.log(cursor)).filter(
      (e) => e.kind === 'http' && e.method === 'POST' && e.path === '/voice-state' && e.publicKey === ann.publicKey,
    );
    return posts.length === 1 && JSON.stringify(posts[0].body) === JSON.stringify({ channelId: 'room-6', participants: [bob.name] });
  }, { what: "ann's departure reported" });
});
