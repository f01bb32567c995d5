// Whether a message mentions the viewer, for the message row's highlight.

import { useMemo } from 'react';
import { useAppStore } from '../../foundation/store/appStore';
import type { Identity, ServerMember } from '../../foundation/model';
import type { ContentToken } from './messageTokens';

/**
 * True when a token mentions the viewer: their public key exactly (letter case counts), everyone,
 * or a role they hold. The role set is the member's base role as stored and their custom roles'
 * names in lower case.
 */
export function tokensMentionViewer(
  tokens: readonly ContentToken[],
  publicKey: string,
  member: Pick<ServerMember, 'role' | 'customRoles'> | undefined,
): boolean {
  let roles: Set<string> | null = null;
  for (const token of tokens) {
    if (token.type === 'everyone_mention') return true;
    if (token.type === 'mention' && token.value.slice(1) === publicKey) return true;
    if (token.type === 'role_mention' && member) {
      roles ??= new Set([member.role, ...member.customRoles.map((r) => r.name.toLowerCase())]);
      if (roles.has(token.value.toLowerCase())) return true;
    }
  }
  return false;
}

/** Recomputed when the viewer's member entry on that server changes. */
export function useMentionsMe(
  tokens: readonly ContentToken[],
  serverUrl: string,
  identity: Pick<Identity, 'publicKey'>,
): boolean {
  const { publicKey } = identity;
  const member = useAppStore((s) => s.members[serverUrl]?.find((m) => m.publicKey === publicKey));
  return useMemo(() => tokensMentionViewer(tokens, publicKey, member), [tokens, publicKey, member]);
}
