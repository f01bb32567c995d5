// The requests that fill the store with one server's data. Each stands on its own: a failure
// (network, refusal, an answer of the wrong shape) is silent and keeps what the store holds, and
// an answer always lands under the server it was asked of, even after the user moved on. Every
// answer is checked before it reaches the store: list entries that do not fit are dropped.

import * as v from 'valibot';
import { checkRecord } from '../schemas/boundary';
import { channelGroupsFromAnswer, channelsFromAnswer } from '../schemas/channels';
import {
  emojisAnswerSchema,
  myPermissionsSchema,
  readStateSchema,
  serverDescriptionSchema,
  serverSettingsSchema,
  voiceStateSchema,
  presenceMapSchema,
} from '../schemas/serverState';
import { authedFetch } from '../session/apiClient';
import { useAppStore } from '../store/appStore';
import { hydrateCache, writeCache } from '../store/cache';
import { path, query } from '../urlPath';
import { channelsCacheKey, checkMembersCache, membersCacheKey, parseChannelsCache, type CachedChannels } from './serverCaches';
import { boundedAnswer, DEFAULT_ANSWER_LIMIT } from '../session/answerLimits';

/** The answer when it fits the schema, else null (logged). */
function fitting<S extends v.GenericSchema>(schema: S, answer: unknown, where: string): v.InferOutput<S> | null {
  return checkRecord(schema, answer, where);
}

/** The JSON answer of an authenticated GET; throws for a refusal. */
async function getJson(serverUrl: string, requestPath: string): Promise<unknown> {
  const response = await authedFetch(serverUrl, requestPath, { method: 'GET' });
  if (!response.ok) throw new Error(`${requestPath} answered ${response.status}`);
  return response.json();
}

function quietly(work: Promise<unknown>): Promise<void> {
  return work.then(
    () => undefined,
    () => undefined,
  );
}

function storedLists(serverUrl: string) {
  const entry = useAppStore.getState().cache[serverUrl];
  return { channels: entry?.channels ?? [], channelGroups: entry?.channelGroups ?? [] };
}

function rememberLists(serverUrl: string, myPublicKey: string): void {
  writeCache(channelsCacheKey(myPublicKey, serverUrl), JSON.stringify(storedLists(serverUrl)));
}

/**
 * Rewrites the server's persisted channel and member copies without the entries that fail the
 * answer check (the whole copy when it is unreadable), so a bad answer stored once cannot come
 * back at every start. Returns the channel lists that passed.
 */
export async function purgeStoredServerCopies(serverUrl: string, myPublicKey: string): Promise<CachedChannels> {
  const channelsKey = channelsCacheKey(myPublicKey, serverUrl);
  const cached = parseChannelsCache(await hydrateCache(channelsKey));
  if (cached.pruned) {
    writeCache(channelsKey, JSON.stringify({ channels: cached.channels, channelGroups: cached.channelGroups }));
  }
  const membersKey = membersCacheKey(myPublicKey, serverUrl);
  const members = checkMembersCache(await hydrateCache(membersKey));
  if (members.pruned) writeCache(membersKey, JSON.stringify(members.members));
  return cached;
}

/** Puts the persisted channel lists into the store while it holds none for the server. */
export async function hydrateChannelsFromCache(serverUrl: string, myPublicKey: string): Promise<void> {
  const cached = await purgeStoredServerCopies(serverUrl, myPublicKey);
  if (storedLists(serverUrl).channels.length > 0) return;
  const store = useAppStore.getState();
  if (cached.channels.length > 0) store.setChannels(serverUrl, cached.channels);
  if (cached.channelGroups.length > 0) store.setChannelGroups(serverUrl, cached.channelGroups);
}

/** GET "/channels"; resolves true once the server answered with a list. */
export async function loadChannels(serverUrl: string, myPublicKey: string): Promise<boolean> {
  const answer = channelsFromAnswer(await getJson(serverUrl, '/channels'), `GET /channels of ${serverUrl}`);
  if (answer === null) return false;
  // Equal lists keep the stored one, so nothing that selects it redraws.
  if (JSON.stringify(answer) !== JSON.stringify(storedLists(serverUrl).channels)) {
    useAppStore.getState().setChannels(serverUrl, answer);
  }
  rememberLists(serverUrl, myPublicKey);
  return true;
}

export async function loadChannelGroups(serverUrl: string, myPublicKey: string): Promise<void> {
  const answer = channelGroupsFromAnswer(await getJson(serverUrl, '/channel-groups'), `GET /channel-groups of ${serverUrl}`);
  if (answer === null) return;
  if (JSON.stringify(answer) !== JSON.stringify(storedLists(serverUrl).channelGroups)) {
    useAppStore.getState().setChannelGroups(serverUrl, answer);
  }
  rememberLists(serverUrl, myPublicKey);
}

/** The server's public description, which needs no session. */
export async function loadGifFlag(serverUrl: string): Promise<void> {
  const response = boundedAnswer(await fetch(`${serverUrl}/`), DEFAULT_ANSWER_LIMIT, `GET / of ${serverUrl}`);
  if (!response.ok) return;
  const answer = fitting(serverDescriptionSchema, await response.json(), `GET / of ${serverUrl}`);
  if (answer) useAppStore.getState().setGifEnabled(serverUrl, answer.gifEnabled === true);
}

export async function loadServerSettings(serverUrl: string): Promise<void> {
  const answer = fitting(serverSettingsSchema, await getJson(serverUrl, '/server-settings'), `GET /server-settings of ${serverUrl}`);
  if (answer) useAppStore.getState().setShowDeletedMessages(serverUrl, answer.showDeletedMessages === true);
}

export async function loadPresence(serverUrl: string): Promise<void> {
  // Live changes that arrive while the request runs are newer than its answer.
  const sentAt = Date.now();
  const answer = fitting(presenceMapSchema, await getJson(serverUrl, '/presence'), `GET /presence of ${serverUrl}`);
  if (answer) useAppStore.getState().seedPresences(answer, sentAt);
}

export async function loadVoiceState(serverUrl: string): Promise<void> {
  const answer = fitting(voiceStateSchema, await getJson(serverUrl, '/voice-state'), `GET /voice-state of ${serverUrl}`);
  if (!answer) return;
  const store = useAppStore.getState();
  for (const [channelId, room] of Object.entries(answer)) {
    store.setVoiceParticipants(serverUrl, channelId, room.participants ?? []);
    store.setVoiceMuteState(serverUrl, channelId, room.mutedIdentities ?? [], room.deafenedIdentities ?? []);
  }
  // A connection the server still lists but this client no longer holds (a crash, another
  // device) would leave the user shown in a room.
  if (useAppStore.getState().voiceConnection?.serverUrl !== serverUrl) {
    await quietly(authedFetch(serverUrl, '/voice-state/leave-all', { method: 'POST' }));
  }
}

/** GET "/me/permissions": the permissions, and the base role unless `withRole` is false. */
export async function loadMyPermissions(serverUrl: string, withRole = true): Promise<void> {
  const answer = fitting(myPermissionsSchema, await getJson(serverUrl, '/me/permissions'), `GET /me/permissions of ${serverUrl}`);
  if (!answer) return;
  const store = useAppStore.getState();
  if (answer.permissions) store.setMyPermissions(serverUrl, answer.permissions);
  if (withRole && typeof answer.role === 'string') store.setMyRole(serverUrl, answer.role);
}

/** The permissions only, after a role change; failures ignored. */
export function reloadMyPermissions(serverUrl: string): Promise<void> {
  return quietly(loadMyPermissions(serverUrl, false));
}

export async function loadEmojis(serverUrl: string): Promise<void> {
  const version = useAppStore.getState().customEmojis[serverUrl]?.version ?? '';
  const answer = fitting(emojisAnswerSchema, await getJson(serverUrl, `/emojis${query({ v: version })}`), `GET /emojis of ${serverUrl}`);
  if (!answer || answer.upToDate === true) return;
  if (answer.version === undefined || answer.emojis === undefined) return;
  useAppStore.getState().setCustomEmojis(serverUrl, answer.version, answer.emojis);
}

export async function loadReadState(serverUrl: string): Promise<boolean> {
  const answer = fitting(readStateSchema, await getJson(serverUrl, '/me/read-state'), `GET /me/read-state of ${serverUrl}`);
  if (!answer) return false;
  useAppStore.getState().setReadState(serverUrl, answer);
  return true;
}

/** Tells the server a channel was read; failures ignored. */
export function postChannelRead(serverUrl: string, channelId: string): Promise<void> {
  return quietly(authedFetch(serverUrl, path`/channels/${channelId}/read`, { method: 'POST' }));
}

/**
 * Every request of a server load at once, each failure silent. `onChannelsLoaded` is called when
 * the channel list arrived.
 */
export function loadServerData(serverUrl: string, myPublicKey: string, onChannelsLoaded?: () => void): Promise<void> {
  return Promise.all([
    quietly(
      loadChannels(serverUrl, myPublicKey).then((loaded) => {
        if (loaded) onChannelsLoaded?.();
      }),
    ),
    quietly(loadChannelGroups(serverUrl, myPublicKey)),
    quietly(loadGifFlag(serverUrl)),
    quietly(loadServerSettings(serverUrl)),
    quietly(loadPresence(serverUrl)),
    quietly(loadVoiceState(serverUrl)),
    quietly(loadMyPermissions(serverUrl)),
    quietly(loadEmojis(serverUrl)),
  ]).then(() => undefined);
}
