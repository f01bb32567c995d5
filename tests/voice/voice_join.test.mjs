// Joining a voice room in Chromium against a real media server: the token request, the join's
// logs and sounds, the reports, and two participants who hear each other.
// Vite serves the test page from web/ and allows one development server per project.
// lanes: exclusive vite-dev-server
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { RoomServiceClient } from 'livekit-server-sdk';
import { waitFor } from '../e2e/lib/webdriver.mjs';
import { harness } from './lib/browser.mjs';
import { startVoiceRig } from './lib/voiceRig.mjs';

let rig;
before(async () => {
  rig = await startVoiceRig({ hostRules: 'MAP voice.example.test 127.0.0.1' });
}, { timeout: 40 * 60_000 });
after(() => rig?.stop());

const roomParticipants = async (room) => {
  const rooms = new RoomServiceClient(rig.media.httpUrl, rig.media.apiKey, rig.media.apiSecret);
  return (await rooms.listParticipants(room)).map((p) => p.identity).sort();
};

test('two people join one room: token, logs, sounds and reports; each hears the other speak', { timeout: 180_000 }, async () => {
  const [ann, bob] = await rig.members('Ann Lee', 'bob');
  const annPage = await rig.page();
  const bobPage = await rig.page();
  const cursor = await rig.chat.logCursor();

  const joined = await rig.join(annPage, ann);
  assert.deepEqual(joined.errors, []);
  assert.equal(joined.view.connected, true);
  // The suppressor runs in the page (the fallback to the raw microphone would say false).
  assert.equal(joined.view.denoiseApplied, true);
  assert.deepEqual(joined.logs, [
    '[join] buildProcessedAudio...',
    `[join] buildProcessedAudio done, denoiseApplied: ${joined.view.denoiseApplied}`,
    `[join] connecting to ${rig.media.url}`,
    '[join] connected',
    '[join] publishing track...',
    '[join] track published',
  ]);
  assert.deepEqual(joined.sounds, ['selfJoin']);
  // The token request as the chat server received it: the channel, and the identity encoded.
  const tokenRequests = (await rig.chat.log(cursor)).filter((e) => e.kind === 'http' && e.method === 'GET' && e.path === '/get-voice-token');
  assert.deepEqual(tokenRequests.map((e) => e.query), [{ room: 'lounge', identity: 'Ann Lee' }]);
  assert.equal(joined.requests[0].path, '/get-voice-token?room=lounge&identity=Ann%20Lee');
  assert.deepEqual(joined.requests.slice(1), [
    { method: 'POST', path: '/voice-state', body: { channelId: 'lounge', participants: ['Ann Lee'] } },
    { method: 'POST', path: '/voice-state/self-status', body: { channelId: 'lounge', muted: false, deafened: false } },
  ]);

  await rig.join(bobPage, bob);
  assert.deepEqual(await roomParticipants('lounge'), ['Ann Lee', 'bob']);
  await waitFor(async () => (await rig.state(annPage)).sounds.includes('participantJoin'), {
    timeoutMs: 15_000,
    what: 'the arrival sound',
  });
  const voice = await rig.chat.control('GET', '/voice');
  assert.deepEqual(voice.voiceState.lounge.participants.sort(), ['Ann Lee', 'bob']);

  // The statistics come from the room's own peer connections: bytes both ways, a quality.
  await harness(annPage, 'h.setStatsOpen(true)');
  await waitFor(
    async () => {
      const { stats } = (await rig.state(annPage)).view;
      return !!stats && stats.inBytesReceived > 0 && stats.outBytesSent > 0 && stats.outPacketsSent > 0;
    },
    { timeoutMs: 20_000, what: 'statistics with traffic both ways' },
  );

  // Each one's voice reaches the other through the room: both show as speaking on both sides.
  for (const page of [annPage, bobPage]) {
    await waitFor(async () => (await rig.state(page)).speakers.join() === 'Ann Lee,bob', {
      timeoutMs: 30_000,
      what: 'both speakers detected',
    });
  }
});

test('a plain ws:// media address on a public name is never connected', { timeout: 120_000 }, async () => {
  const [, cy] = await rig.members('owner', 'cy');
  const port = new URL(rig.media.url).port;
  await rig.chat.control('POST', '/voice/media', { publicKey: cy.publicKey, livekitUrl: `ws://voice.example.test:${port}` });
  const page = await rig.page();
  const state = await rig.join(page, cy, { channelId: 'gaming' });
  assert.equal(state.view.connected, false);
  assert.equal(state.view.insecureSignalling, true);
  assert.match(state.errors[0], /^Failed to join gaming: .*not secure/);
  assert.deepEqual(state.sounds, []);
  assert.deepEqual(await roomParticipants('gaming').catch(() => []), []);
  // The microphone was never opened either.
  assert.deepEqual(state.logs, []);
});
