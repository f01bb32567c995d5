// Where the user's own profile is watched: every "/users/<own key>" answer, the own row of a
// member list and every "PROFILE_UPDATED" about the user, from any joined server. A report that
// differs from what this client set raises a warning naming the server, and the right values are
// put back there the way this client sets them (the profile change, then the encryption key as it
// is announced on opening a server).

import { authedFetch } from '../session/apiClient';
import type { ServerSocketMessage } from '../session/socketMessages';
import type { Identity, ServerEntry } from '../model';
import { path } from '../urlPath';
import { announceEncryptionKeyAgain } from './encryptionKeyAnnouncement';
import { OwnProfileGuard, reportedProfileOf, type OwnProfile } from './ownProfileGuard';
import { useOwnProfileNotices } from './ownProfileNotices';

interface WatchedIdentity extends OwnProfile {
  publicKey: string;
}

let guard = new OwnProfileGuard();
let watched: WatchedIdentity | null = null;
/** Joined servers (not pending), by URL. */
let joined = new Map<string, ServerEntry>();
/** Server URL -> whether another check was asked for while one is running. */
const checksRunning = new Map<string, boolean>();

/** Installs the identity and joined servers the reports are compared with and named by. */
export function watchOwnProfileFor(identity: Identity, servers: readonly ServerEntry[], now = Date.now()): void {
  if (watched && watched.publicKey !== identity.publicKey) {
    guard = new OwnProfileGuard();
    checksRunning.clear();
    useOwnProfileNotices.getState().clear();
  }
  watched = {
    publicKey: identity.publicKey,
    username: identity.username,
    pfp: identity.pfp ?? null,
    encryptionPublicKey: identity.encryptionPublicKey,
  };
  guard.setExpected(watched, now);
  joined = new Map(servers.filter((server) => !server.pending).map((server) => [server.url, server]));
  // A server left behind needs no more warning.
  const notices = useOwnProfileNotices.getState();
  for (const notice of notices.notices) if (!joined.has(notice.serverUrl)) notices.dismiss(notice.serverUrl);
}

/** Sends the identity's name and picture, then its encryption key, to the server; failures are left be. */
export async function restoreOwnProfile(serverUrl: string, profile: OwnProfile): Promise<void> {
  try {
    await authedFetch(serverUrl, '/profile', {
      method: 'PATCH',
      body: JSON.stringify({ username: profile.username, pfp: profile.pfp }),
    });
  } catch {
    // The warning stands; the next report of the same values is not answered again.
  }
  if (profile.encryptionPublicKey) await announceEncryptionKeyAgain(serverUrl, profile.encryptionPublicKey);
}

/** One answer or event of a server about a user; only the user's own profile is looked at. */
export function reportOwnProfile(serverUrl: string, publicKey: string, answer: unknown, now = Date.now()): void {
  const self = watched;
  const server = joined.get(serverUrl);
  if (!self || publicKey !== self.publicKey || !server) return;
  const verdict = guard.inspect(serverUrl, reportedProfileOf(answer), now);
  if (!verdict) return;
  console.warn(`${serverUrl} reports the user's own ${verdict.fields.join(', ')} with values this client did not set`);
  useOwnProfileNotices.getState().raise({
    serverUrl,
    serverName: server.name,
    fields: verdict.fields,
    restored: verdict.restore,
  });
  if (verdict.restore) void restoreOwnProfile(serverUrl, self);
}

/** The user's own row of a "/members" answer, when the list holds one. */
export function reportOwnMemberRow(serverUrl: string, publicKey: string, answer: unknown): void {
  if (!Array.isArray(answer)) return;
  const row: unknown = answer.find(
    (item: unknown) => typeof item === 'object' && item !== null && (item as { publicKey?: unknown }).publicKey === publicKey,
  );
  if (row !== undefined) reportOwnProfile(serverUrl, publicKey, row);
}

/**
 * Asks the server for the user's own profile and looks at it. Checks asked for while one runs
 * are folded into one more after it.
 */
export async function checkOwnProfile(serverUrl: string): Promise<void> {
  const self = watched;
  if (!self || !joined.has(serverUrl)) return;
  if (checksRunning.has(serverUrl)) {
    checksRunning.set(serverUrl, true);
    return;
  }
  checksRunning.set(serverUrl, false);
  try {
    const response = await authedFetch(serverUrl, path`/users/${self.publicKey}`, { method: 'GET' });
    if (response.ok) reportOwnProfile(serverUrl, self.publicKey, await response.json());
  } catch {
    // Background check: nothing to show when the server cannot be asked.
  } finally {
    const again = checksRunning.get(serverUrl) === true;
    checksRunning.delete(serverUrl);
    if (again) await checkOwnProfile(serverUrl);
  }
}

/** A socket message of a joined server: a "PROFILE_UPDATED" about the user is looked at and checked. */
export function handleOwnProfileEvent(serverUrl: string, message: ServerSocketMessage): Promise<void> {
  const event = message as unknown as Record<string, unknown>;
  if (event.type !== 'PROFILE_UPDATED' || !watched || event.publicKey !== watched.publicKey) return Promise.resolve();
  reportOwnProfile(serverUrl, watched.publicKey, event);
  return checkOwnProfile(serverUrl);
}

export function resetOwnProfileWatchForTests(): void {
  guard = new OwnProfileGuard();
  watched = null;
  joined = new Map();
  checksRunning.clear();
  useOwnProfileNotices.getState().clear();
}
