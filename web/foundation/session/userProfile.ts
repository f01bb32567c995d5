// Profiles of other users as a server describes them. Nickname and role belong to one server, so
// both the page's cache and the persisted copy are tied to the server they came from.

import { fit } from '../schemas/boundary';
import { userProfileSchema } from '../schemas/profiles';
import { hydrateCache, readCacheSync, writeCache } from '../store/cache';
import { path } from '../urlPath';
import { authedFetch } from './apiClient';

export interface UserProfile {
  username: string;
  nickname?: string | null;
  pfp?: string | null;
  role?: string;
  status?: string;
}

/** Persisted profiles older than this are fetched again. */
export const PROFILE_MAX_AGE_MS = 604_800_000;

interface PersistedProfile {
  user: UserProfile;
  cachedAt: number;
  serverUrl: string;
}

type ProfileAnswerListener = (serverUrl: string, publicKey: string, answer: unknown) => void;

/** Called with every profile a server answers (not with remembered ones). */
const answerListeners = new Set<ProfileAnswerListener>();

/** Calls the listener with every profile answer from a server until the returned function runs. */
export function observeUserProfileAnswers(listener: ProfileAnswerListener): () => void {
  answerListeners.add(listener);
  return () => {
    answerListeners.delete(listener);
  };
}

function tellListeners(serverUrl: string, publicKey: string, answer: unknown): void {
  for (const listener of answerListeners) {
    try {
      listener(serverUrl, publicKey, answer);
    } catch {
      // A listener's failure is its own; the lookup goes on.
    }
  }
}

/** Public key, then server URL, to profile; lives as long as the page. */
const pageProfiles = new Map<string, Map<string, UserProfile>>();
/** Users whose profiles the page keeps; beyond it the longest-held is forgotten (and fetched again). */
export const PAGE_PROFILES_LIMIT = 5_000;

function persistedKey(publicKey: string): string {
  return `user:${publicKey}`;
}

function remember(serverUrl: string, publicKey: string, profile: UserProfile): void {
  let byServer = pageProfiles.get(publicKey);
  if (!byServer) {
    byServer = new Map();
    pageProfiles.set(publicKey, byServer);
    if (pageProfiles.size > PAGE_PROFILES_LIMIT) pageProfiles.delete(pageProfiles.keys().next().value!);
  }
  byServer.set(serverUrl, profile);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

/** The persisted profile when it came from this server and is young enough; else null. */
function persistedProfile(text: string | null, serverUrl: string, now: number): UserProfile | null {
  if (!text) return null;
  let entry: unknown;
  try {
    entry = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(entry)) return null;
  const { user, cachedAt, serverUrl: storedFor } = entry as Partial<PersistedProfile>;
  if (storedFor !== serverUrl || typeof cachedAt !== 'number') return null;
  const checked = fit(userProfileSchema, user);
  return checked.ok && now - cachedAt <= PROFILE_MAX_AGE_MS ? checked.value : null;
}

/** The user's profile on that server, from memory, storage or the server; null when unavailable. */
export async function fetchUserProfile(serverUrl: string, publicKey: string): Promise<UserProfile | null> {
  try {
    const held = pageProfiles.get(publicKey)?.get(serverUrl);
    if (held) return held;

    const stored = persistedProfile(await hydrateCache(persistedKey(publicKey)), serverUrl, Date.now());
    if (stored) {
      remember(serverUrl, publicKey, stored);
      return stored;
    }

    const response = await authedFetch(serverUrl, path`/users/${publicKey}`, { method: 'GET' });
    if (!response.ok) return null;
    const user: unknown = await response.json();
    tellListeners(serverUrl, publicKey, user);
    const checked = fit(userProfileSchema, user);
    if (!checked.ok) {
      console.warn(`Ignored a profile from GET /users/… of ${serverUrl} that did not fit`);
      return null;
    }
    const profile: UserProfile = checked.value;
    remember(serverUrl, publicKey, profile);
    const entry: PersistedProfile = { user: profile, cachedAt: Date.now(), serverUrl };
    writeCache(persistedKey(publicKey), JSON.stringify(entry));
    return profile;
  } catch {
    return null;
  }
}

/** Forgets the user's profile on every server, in memory and in storage. */
export function invalidateUserProfile(publicKey: string): void {
  pageProfiles.delete(publicKey);
  // Only a stored profile is emptied: a server naming made-up users must not fill the storage.
  if (readCacheSync(persistedKey(publicKey))) writeCache(persistedKey(publicKey), '');
}
