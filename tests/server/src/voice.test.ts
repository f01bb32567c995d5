import assert from 'node:assert/strict';
import { test } from 'node:test';

import { TokenVerifier } from 'livekit-server-sdk';

import { makeIdentity, serverForFile } from './testSupport.ts';

const API_KEY = 'test-key';
const API_SECRET = 'test-secret-0123456789abcdef0123456789';
const MEDIA_URL = 'ws://127.0.0.1:7880';

const server = serverForFile();

const owner = makeIdentity('owner');
const member = makeIdentity('member');

async function voiceServer() {
  const [ownerToken, memberToken] = await server.members(owner, member);
  await server.control('POST', '/seed', {
    channels: [
      { id: 'general', name: 'general', type: 'text', position: 0 },
      { id: 'lounge', name: 'Lounge', type: 'voice', position: 1 },
    ],
  });
  await server.control('POST', '/voice/media', { livekitUrl: MEDIA_URL, apiKey: API_KEY, apiSecret: API_SECRET });
  return { ownerToken: ownerToken!, memberToken: memberToken! };
}

const tokenPath = (room: string, identity: string) => `/get-voice-token?room=${room}&identity=${encodeURIComponent(identity)}`;

test('the voice token is a room token for the channel and the identity, signed with the media key', async () => {
  const { memberToken } = await voiceServer();
  const answer = await server.api('GET', tokenPath('lounge', 'Mem Ber'), { token: memberToken });
  assert.equal(answer.status, 200);
  assert.deepEqual({ ...answer.body, token: undefined }, {
    token: undefined,
    livekitUrl: MEDIA_URL,
    serverMuted: false,
    serverDeafened: false,
  });
  const claims = await new TokenVerifier(API_KEY, API_SECRET).verify(answer.body.token);
  assert.equal(claims.sub, 'Mem Ber');
  assert.equal(claims.video?.room, 'lounge');
  assert.equal(claims.video?.roomJoin, true);
  await assert.rejects(new TokenVerifier(API_KEY, 'another-secret-0123456789abcdef01234').verify(answer.body.token));
});

test('the token answer carries the server mute and deafen and a per-user address', async () => {
  const { memberToken } = await voiceServer();
  await server.control('POST', '/voice/server-state', { publicKey: member.publicKey, serverMuted: true, serverDeafened: true });
  await server.control('POST', '/voice/media', { publicKey: member.publicKey, livekitUrl: 'ws://voice.example.test:7880' });
  const answer = await server.api('GET', tokenPath('lounge', 'member'), { token: memberToken });
  assert.equal(answer.body.serverMuted, true);
  assert.equal(answer.body.serverDeafened, true);
  assert.equal(answer.body.livekitUrl, 'ws://voice.example.test:7880');
});

test('a token is refused for a text or unknown channel, to a voice-banned member, and without a media server', async () => {
  const { ownerToken, memberToken } = await voiceServer();
  assert.equal((await server.api('GET', tokenPath('general', 'member'), { token: memberToken })).status, 400);
  assert.equal((await server.api('GET', tokenPath('nowhere', 'member'), { token: memberToken })).status, 404);
  await server.control('POST', '/seed', { members: [{ publicKey: member.publicKey, username: 'member', voiceBanned: true }] });
  assert.equal((await server.api('GET', tokenPath('lounge', 'member'), { token: memberToken })).status, 403);
  await server.control('POST', '/voice/media', { livekitUrl: null });
  assert.equal((await server.api('GET', tokenPath('lounge', 'owner'), { token: ownerToken })).status, 503);
});

test('reports of participants and of the own mute state are stored and broadcast as VOICE_STATE', async () => {
  const { ownerToken, memberToken } = await voiceServer();
  const watcher = await server.socket(ownerToken);
  await server.api('GET', tokenPath('lounge', 'Mem'), { token: memberToken });
  const post = (path: string, body: unknown) => server.api('POST', path, { token: memberToken, body });

  assert.equal((await post('/voice-state', { channelId: 'lounge', participants: ['Mem', 'Other'] })).status, 200);
  assert.deepEqual(await watcher.next('VOICE_STATE'), {
    type: 'VOICE_STATE',
    channelId: 'lounge',
    participants: ['Mem', 'Other'],
    mutedIdentities: [],
    deafenedIdentities: [],
  });
  await post('/voice-state/self-status', { channelId: 'lounge', muted: true, deafened: true });
  assert.deepEqual(await watcher.next('VOICE_STATE'), {
    type: 'VOICE_STATE',
    channelId: 'lounge',
    participants: ['Mem', 'Other'],
    mutedIdentities: ['Mem'],
    deafenedIdentities: ['Mem'],
  });
  await post('/voice-state/self-status', { channelId: 'lounge', muted: true, deafened: false });
  assert.deepEqual((await watcher.next('VOICE_STATE')).deafenedIdentities, []);
  // Leaving reports the others only; the leaver's marks go with them.
  await post('/voice-state', { channelId: 'lounge', participants: ['Other'] });
  assert.deepEqual((await server.api('GET', '/voice-state', { token: ownerToken })).body, {
    lounge: { participants: ['Other'], mutedIdentities: [], deafenedIdentities: [] },
  });
});

test('leave-all removes the caller under the identity of their last token', async () => {
  const { ownerToken, memberToken } = await voiceServer();
  await server.api('GET', tokenPath('lounge', 'Mem'), { token: memberToken });
  await server.api('POST', '/voice-state', { token: memberToken, body: { channelId: 'lounge', participants: ['Mem', 'Other'] } });
  await server.api('POST', '/voice-state/self-status', { token: memberToken, body: { channelId: 'lounge', muted: true, deafened: false } });
  assert.equal((await server.api('POST', '/voice-state/leave-all', { token: memberToken })).status, 200);
  assert.deepEqual((await server.api('GET', '/voice-state', { token: ownerToken })).body.lounge, {
    participants: ['Other'],
    mutedIdentities: [],
    deafenedIdentities: [],
  });
});

test('malformed reports are refused', async () => {
  const { memberToken } = await voiceServer();
  const post = (path: string, body: unknown) => server.api('POST', path, { token: memberToken, body });
  assert.equal((await post('/voice-state', { channelId: 'lounge', participants: 'Mem' })).status, 400);
  assert.equal((await post('/voice-state', { channelId: 'general', participants: [] })).status, 400);
  assert.equal((await post('/voice-state/self-status', { channelId: 'lounge', muted: 'yes', deafened: false })).status, 400);
  // No token was issued yet, so the server cannot tell under which identity to mark the caller.
  assert.equal((await post('/voice-state/self-status', { channelId: 'lounge', muted: true, deafened: false })).status, 409);
});
