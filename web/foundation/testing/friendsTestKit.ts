// Records shared by the friend tests.

import type { Friend, ServerEntry } from '../model';

export const A = 'https://a.example';
export const B = 'https://b.example';
/** A server whose join is still waiting for approval. */
export const P = 'https://pending.example';

export function server(url: string, pending = false): ServerEntry {
  return { id: url, name: url, url, ...(pending ? { pending: true } : {}) };
}

/** A friend as the store already holds it, relayed by server A. */
export function storedFriend(partial: Partial<Friend> = {}): Friend {
  return {
    publicKey: 'alice',
    username: 'Alice',
    pfp: null,
    encryptionPublicKey: 'ek1',
    relayServerUrl: A,
    since: '2023-01-01T00:00:00Z',
    safetyNumberVerified: false,
    crossServerKeyMismatch: false,
    ...partial,
  };
}
