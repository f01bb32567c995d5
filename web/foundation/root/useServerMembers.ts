// The active server's member list: the persisted copy first, so the list shows at once, then the
// server's answer, which also refreshes the copy.

import { useEffect } from 'react';
import { reportOwnMemberRow } from '../servers/ownProfileWatch';
import { authedFetch } from '../session/apiClient';
import { useAppStore } from '../store/appStore';
import { hydrateCache, writeCache } from '../store/cache';
import { membersCacheKey, membersFromAnswer, parseMembersCache } from './serverCaches';

function hasMembers(serverUrl: string): boolean {
  return (useAppStore.getState().members[serverUrl]?.length ?? 0) > 0;
}

export async function loadMembers(serverUrl: string, myPublicKey: string): Promise<void> {
  const response = await authedFetch(serverUrl, '/members', { method: 'GET' });
  if (!response.ok) return;
  const answer: unknown = await response.json();
  reportOwnMemberRow(serverUrl, myPublicKey, answer);
  const list = membersFromAnswer(answer);
  if (list === null) return;
  useAppStore.getState().setMembers(serverUrl, list);
  writeCache(membersCacheKey(myPublicKey, serverUrl), JSON.stringify(list));
}

export async function hydrateMembersFromCache(serverUrl: string, myPublicKey: string): Promise<void> {
  if (hasMembers(serverUrl)) return;
  const cached = parseMembersCache(await hydrateCache(membersCacheKey(myPublicKey, serverUrl)));
  if (cached.length > 0 && !hasMembers(serverUrl)) useAppStore.getState().setMembers(serverUrl, cached);
}

export function useServerMembers(serverUrl: string | null, myPublicKey: string): void {
  useEffect(() => {
    if (!serverUrl) return;
    void (async () => {
      await hydrateMembersFromCache(serverUrl, myPublicKey).catch(() => undefined);
      await loadMembers(serverUrl, myPublicKey).catch(() => undefined);
    })();
  }, [serverUrl, myPublicKey]);
}
