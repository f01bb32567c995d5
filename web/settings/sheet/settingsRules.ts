// The settings sheet's checks and requests, apart from the views.

import { authedFetch } from '../../foundation/session/apiClient';
import type { BlockedUserAnswer } from '../../foundation/session/endpoints';
import type { ServerEntry } from '../../foundation/model';

export const WEB_CLIENT_VERSION = '0.9.0';

/** The same rule as when the identity was made: equal entries first, then the length. */
export function exportPassphraseRefusal(passphrase: string, confirmation: string): string | null {
  if (passphrase !== confirmation) return 'Passphrases do not match';
  if (passphrase.length < 4) return 'Passphrase must be at least 4 characters';
  return null;
}

export function identityFileName(username: string): string {
  return `vostral-identity-${username}.json`;
}

export function shortPublicKey(publicKey: string): string {
  return `${publicKey.slice(0, 16)}…`;
}

/** Sends the nickname; fails with the server's own text, or a general one. */
export async function saveNickname(serverUrl: string, nickname: string): Promise<void> {
  const response = await authedFetch(serverUrl, '/members/nickname', {
    method: 'PATCH',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ nickname }),
  });
  if (response.ok) return;
  let message = '';
  try {
    const body: unknown = await response.json();
    if (body && typeof body === 'object' && typeof (body as { error?: unknown }).error === 'string') {
      message = (body as { error: string }).error;
    }
  } catch {
    // No readable body: the general text below.
  }
  throw new Error(message || 'Failed to update nickname');
}

export interface BlockedEntry {
  publicKey: string;
  username: string;
  pfp: string | null;
  serverUrl: string;
  serverName: string;
}

/**
 * Every blocked user of every joined server, server after server in saved order; a server that
 * fails to answer is left out.
 */
export async function loadBlockedUsers(
  servers: readonly ServerEntry[],
  fetchBlocked: (serverUrl: string) => Promise<BlockedUserAnswer[]>,
): Promise<BlockedEntry[]> {
  const joined = servers.filter((server) => !server.pending);
  const answers = await Promise.all(joined.map((server) => fetchBlocked(server.url).catch(() => [] as BlockedUserAnswer[])));
  return joined.flatMap((server, index) =>
    answers[index]!.map((user) => ({
      publicKey: user.publicKey,
      username: typeof user.username === 'string' ? user.username : user.publicKey.slice(0, 8),
      pfp: typeof user.pfp === 'string' && user.pfp !== '' ? user.pfp : null,
      serverUrl: server.url,
      serverName: server.name,
    })),
  );
}
