// The name a mention chip shows for a public key.

import type { Identity, ServerMember } from '../../foundation/model';

/**
 * The member's nickname, else user name, else the first 8 characters of the key. The viewer's
 * own key falls back to the identity's user name when the server lists no member entry.
 */
export function mentionName(
  publicKey: string,
  member: Pick<ServerMember, 'nickname' | 'username'> | undefined,
  identity: Pick<Identity, 'publicKey' | 'username'> | null,
): string {
  const own = identity !== null && identity.publicKey === publicKey;
  const username = member?.username || (own ? identity.username : '');
  return member?.nickname || username || publicKey.slice(0, 8);
}
