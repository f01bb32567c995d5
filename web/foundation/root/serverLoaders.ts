// The requests that fill the store with one server's data. Each stands on its own: a failure
// (network, refusal, an answer of the wrong shape) is silent and keeps what the store holds, and
// an answer always lands under the server it was asked of, even after the user moved on.

import { authedFetch } from '../session/apiClient';
import { useAppStore } from '../store/appStore';
import { hydrateCache, writeCache } from '../store/cache';
import type { PresenceMap } from '../store/presence';
import type { ChannelReadState, CustomEmoji } from '../store/types';
import { path, query } from '../urlPath';
import { channelsCacheKey, parseChannelsCache } from './serverCaches';

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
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

/** Puts the persisted channel lists into the store while it holds none for the server. */
export async function hydrateChannelsFromCache(serverUrl: string, myPublicKey: string): Promise<void> {
  if (storedLists(serverUrl).channels.length > 0) return;
  const text = await hydrateCache(channelsCacheKey(myPublicKey, serverUrl));
  if (storedLists(serverUrl).channels.length > 0) return;
  const cached = parseChannelsCache(text);
  const store = useAppStore.getState();
  if (cached.channels.length > 0) store.setChannels(serverUrl, cached.channels);
  if (cached.channelGroups.length > 0) store.setChannelGroups(serverUrl, cached.channelGroups);
}

/** GET "/channels"; resolves true once the server answered with a list. */
export async function loadChannels(serverUrl: string, myPublicKey: string): Promise<boolean> {
  const answer = await getJson(serverUrl, '/channels');
  if (!Array.isArray(answer)) return false;
  // Equal lists keep the stored one, so nothing that selects it redraws.
  if (JSON.stringify(answer) !== JSON.stringify(storedLists(serverUrl).channels)) {
    useAppStore.getState().setChannels(serverUrl, answer);
  }
  rememberLists(serverUrl, myPublicKey);
  return true;
}

export async function loadChannelGroups(serverUrl: string, myPublicKey: string): Promise<void> {
  const answer = await getJson(serverUrl, '/channel-groups');
  if (!Array.isArray(answer)) return;
  if (JSON.stringify(answer) !== JSON.stringify(storedLists(serverUrl).channelGroups)) {
    useAppStore.getState().setChannelGroups(serverUrl, answer);
  }
  rememberLists(serverUrl, myPublicKey);
}

/** The server's public description, which needs no session. */
export async function loadGifFlag(serverUrl: string): Promise<void> {
  const response = await fetch(`${serverUrl}/`);
  if (!response.ok) return;
  const answer: unknown = await response.json();
  if (isRecord(answer)) useAppStore.getState().setGifEnabled(serverUrl, answer.gifEnabled === true);
}

export async function loadServerSettings(serverUrl: string): Promise<void> {
  const answer = await getJson(serverUrl, '/server-settings');
  if (isRecord(answer)) useAppStore.getState().setShowDeletedMessages(serverUrl, answer.showDeletedMessages === true);
}

export async function loadPresence(serverUrl: string): Promise<void> {
  // Live changes that arrive while the request runs are newer than its answer.
  const sentAt = Date.now();
  const answer = await getJson(serverUrl, '/presence');
  if (isRecord(answer)) useAppStore.getState().seedPresences(answer as PresenceMap, sentAt);
}

export async function loadVoiceState(serverUrl: string): Promise<void> {
  const answer = await getJson(serverUrl, '/voice-state');
  if (!isRecord(answer)) return;
  const store = useAppStore.getState();
  for (const [channelId, state] of Object.entries(answer)) {
    const room = isRecord(state) ? state : {};
    store.setVoiceParticipants(serverUrl, channelId, textList(room.participants));
    store.setVoiceMuteState(serverUrl, channelId, textList(room.mutedIdentities), textList(room.deafenedIdentities));
  }
  // A connection the server still lists but this client no longer holds (a crash, another
  // device) would leave the user shown in a room.
  if (useAppStore.getState().voiceConnection?.serverUrl !== serverUrl) {
    await quietly(authedFetch(serverUrl, '/voice-state/leave-all', { method: 'POST' }));
  }
}

/** GET "/me/permissions": the permissions, and the base role unless `withRole` is false. */
export async function loadMyPermissions(serverUrl: string, withRole = true): Promise<void> {
  const answer = await getJson(serverUrl, '/me/permissions');
  if (!isRecord(answer)) return;
  const store = useAppStore.getState();
  if (Array.isArray(answer.permissions)) store.setMyPermissions(serverUrl, textList(answer.permissions));
  if (withRole && typeof answer.role === 'string') store.setMyRole(serverUrl, answer.role);
}

/** The permissions only, after a role change; failures ignored. */
export function reloadMyPermissions(serverUrl: string): Promise<void> {
  return quietly(loadMyPermissions(serverUrl, false));
}

export async function loadEmojis(serverUrl: string): Promise<void> {
  const version = useAppStore.getState().customEmojis[serverUrl]?.version ?? '';
  const answer = await getJson(serverUrl, `/emojis${query({ v: version })}`);
  if (!isRecord(answer) || answer.upToDate === true) return;
  if (typeof answer.version !== 'string' || !Array.isArray(answer.emojis)) return;
  useAppStore.getState().setCustomEmojis(serverUrl, answer.version, answer.emojis as CustomEmoji[]);
}

export async function loadReadState(serverUrl: string): Promise<boolean> {
  const answer = await getJson(serverUrl, '/me/read-state');
  if (!isRecord(answer)) return false;
  useAppStore.getState().setReadState(serverUrl, answer as Record<string, ChannelReadState>);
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
