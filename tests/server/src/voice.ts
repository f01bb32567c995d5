// Voice: room tokens for the LiveKit media server, the participant lists the clients report and
// the "VOICE_STATE" broadcast. The server holds no media itself: a test points it at a media
// server it started (control POST /voice/media) and the tokens are minted with that server's
// key pair, so clients really join; without a key pair the token is an opaque stand-in, enough
// for a client that never reaches a media server (a closed port, or an address it must refuse).

import { AccessToken } from 'livekit-server-sdk';

import type { ServerContext } from './context.ts';
import { HttpError, objectBody, ok, requireString, type JsonObject, type Router } from './router.ts';
import type { ServerState, VoiceChannelState } from './state.ts';

/** Where the voice tokens send clients; null until a test configures it. */
export interface VoiceMediaConfig {
  livekitUrl: string;
  apiKey: string | null;
  apiSecret: string | null;
  /** Another `livekitUrl` for single users (public key → address). */
  urlFor: Map<string, string>;
}

function emptyVoice(): VoiceChannelState {
  return { participants: [], mutedIdentities: [], deafenedIdentities: [] };
}

function voiceChannel(state: ServerState, channelId: string): VoiceChannelState {
  let voice = state.voice.get(channelId);
  if (!voice) {
    voice = emptyVoice();
    state.voice.set(channelId, voice);
  }
  return voice;
}

function stringList(body: JsonObject, field: string): string[] {
  const value = body[field];
  if (!Array.isArray(value) || !value.every((v) => typeof v === 'string')) {
    throw new HttpError(400, `${field} must be a list of strings`);
  }
  return value;
}

function requireVoiceChannel(state: ServerState, channelId: string): void {
  const channel = state.channels.find((c) => c.id === channelId);
  if (!channel) throw new HttpError(404, 'Channel not found');
  if (channel.type !== 'voice') throw new HttpError(400, 'Not a voice channel');
}

function broadcastVoice(server: ServerContext, channelId: string): void {
  const voice = voiceChannel(server.state, channelId);
  server.sockets.broadcastToMembers({ type: 'VOICE_STATE', channelId, ...voice });
}

/**
 * Takes a member out of every voice room they are listed in and broadcasts each changed room.
 * Participants are listed under the name they joined with: the key, the username or the room
 * identity of their last voice token.
 */
export function removeFromVoice(server: ServerContext, publicKey: string): void {
  const { state, sockets } = server;
  const names = new Set(
    [publicKey, state.users.get(publicKey)?.username, state.voiceIdentities.get(publicKey)].filter((n): n is string => !!n),
  );
  for (const [channelId, voice] of state.voice) {
    if (!voice.participants.some((p) => names.has(p))) continue;
    voice.participants = voice.participants.filter((p) => !names.has(p));
    voice.mutedIdentities = voice.mutedIdentities.filter((p) => !names.has(p));
    voice.deafenedIdentities = voice.deafenedIdentities.filter((p) => !names.has(p));
    sockets.broadcast({ type: 'VOICE_STATE', channelId, ...voice });
  }
}

export function registerVoiceRoutes(router: Router): void {
  router.add('GET', '/get-voice-token', async (rc) => {
    const { state } = rc.server;
    const room = rc.query.get('room') ?? '';
    const identity = rc.query.get('identity') ?? '';
    if (room === '' || identity === '') throw new HttpError(400, 'room and identity are required');
    requireVoiceChannel(state, room);
    const member = state.members.get(rc.caller);
    if (!member) throw new HttpError(403, 'Not a member of this server');
    if (member.voiceBanned) throw new HttpError(403, 'You are banned from voice');
    const media = state.voiceMedia;
    if (!media) throw new HttpError(503, 'Voice is not configured on this server');
    state.voiceIdentities.set(rc.caller, identity);
    let token = `stand-in-token:${room}:${identity}`;
    if (media.apiKey !== null && media.apiSecret !== null) {
      const grant = new AccessToken(media.apiKey, media.apiSecret, { identity, ttl: '1h' });
      grant.addGrant({ roomJoin: true, room, canPublish: true, canSubscribe: true });
      token = await grant.toJwt();
    }
    return ok({
      token,
      livekitUrl: media.urlFor.get(rc.caller) ?? media.livekitUrl,
      serverMuted: member.serverMuted,
      serverDeafened: member.serverDeafened,
    });
  });

  router.add('POST', '/voice-state', (rc) => {
    const body = objectBody(rc);
    const channelId = requireString(body, 'channelId');
    const participants = stringList(body, 'participants');
    requireVoiceChannel(rc.server.state, channelId);
    const voice = voiceChannel(rc.server.state, channelId);
    voice.participants = [...new Set(participants)];
    // Mute marks of people who are gone go with them.
    const present = new Set(voice.participants);
    voice.mutedIdentities = voice.mutedIdentities.filter((p) => present.has(p));
    voice.deafenedIdentities = voice.deafenedIdentities.filter((p) => present.has(p));
    return { ...ok(), after: () => broadcastVoice(rc.server, channelId) };
  });

  router.add('POST', '/voice-state/self-status', (rc) => {
    const body = objectBody(rc);
    const channelId = requireString(body, 'channelId');
    if (typeof body.muted !== 'boolean' || typeof body.deafened !== 'boolean') {
      throw new HttpError(400, 'muted and deafened must be true or false');
    }
    const { state } = rc.server;
    requireVoiceChannel(state, channelId);
    // The caller is listed under the room identity of their last token.
    const identity = state.voiceIdentities.get(rc.caller);
    if (identity === undefined) throw new HttpError(409, 'No voice token was issued to you');
    const voice = voiceChannel(state, channelId);
    const mark = (list: string[], on: boolean) => [...list.filter((p) => p !== identity), ...(on ? [identity] : [])];
    voice.mutedIdentities = mark(voice.mutedIdentities, body.muted);
    voice.deafenedIdentities = mark(voice.deafenedIdentities, body.deafened);
    return { ...ok(), after: () => broadcastVoice(rc.server, channelId) };
  });
}

/** Control routes: the media server behind the tokens, and the server-imposed mute and deafen. */
export function registerVoiceControlRoutes(router: Router, server: ServerContext): void {
  const add = (method: string, path: string, handler: Parameters<Router['add']>[2]) =>
    router.add(method, path, handler, { auth: false });

  // {livekitUrl, apiKey?, apiSecret?} sets the media server; {publicKey, livekitUrl} another
  // address for one user; {livekitUrl: null} switches voice off.
  add('POST', '/voice/media', (rc) => {
    const body = objectBody(rc);
    const { state } = server;
    if (body.livekitUrl === null) {
      state.voiceMedia = null;
      return ok({ media: null });
    }
    const livekitUrl = requireString(body, 'livekitUrl');
    if (typeof body.publicKey === 'string') {
      if (!state.voiceMedia) throw new HttpError(409, 'set the media server first');
      state.voiceMedia.urlFor.set(body.publicKey, livekitUrl);
    } else {
      const key = body.apiKey;
      const secret = body.apiSecret;
      if ((key === undefined) !== (secret === undefined)) throw new HttpError(400, 'give apiKey and apiSecret together');
      if (key !== undefined && (typeof key !== 'string' || typeof secret !== 'string')) {
        throw new HttpError(400, 'apiKey and apiSecret must be strings');
      }
      state.voiceMedia = {
        livekitUrl,
        apiKey: (key as string | undefined) ?? null,
        apiSecret: (secret as string | undefined) ?? null,
        urlFor: new Map(),
      };
    }
    return ok({ media: { livekitUrl: state.voiceMedia?.livekitUrl ?? null } });
  });

  // {publicKey, serverMuted?, serverDeafened?}: what the next token answer says for that member.
  add('POST', '/voice/server-state', (rc) => {
    const body = objectBody(rc);
    const member = typeof body.publicKey === 'string' ? server.state.members.get(body.publicKey) : undefined;
    if (!member) throw new HttpError(404, 'not a member of this server');
    for (const flag of ['serverMuted', 'serverDeafened'] as const) {
      if (body[flag] === undefined) continue;
      if (typeof body[flag] !== 'boolean') throw new HttpError(400, `${flag} must be true or false`);
      member[flag] = body[flag];
    }
    return ok({ serverMuted: member.serverMuted, serverDeafened: member.serverDeafened });
  });

  add('GET', '/voice', () => {
    const { state } = server;
    return ok({
      voiceState: Object.fromEntries(state.voice),
      identities: Object.fromEntries(state.voiceIdentities),
    });
  });
}

