// Opening a conversation and paging back through it: the local copy first, then the relay's
// newest page merged with whatever arrived meanwhile, older pages on request, and a friend who
// had no encryption key asked for again at their relay.

import { useCallback, useEffect, useRef, useState } from 'react';
import { fetchDmHistory, fetchFriends, markDmConversationRead } from '../../foundation/session/endpoints';
import { loadCachedDirectMessages, useAppStore } from '../../foundation/store/appStore';
import type { DirectMessage, Friend, Identity } from '../../foundation/model';
import { mergeOpenedPage, orderedConversation, prependOlder } from './dmConversation';
import { isBetween } from './dmPair';
import { openHistoryPage } from './dmReceived';
import { pageVisibility } from './dmReading';
import { DM_TEXTS } from './dmTexts';

export const DM_HISTORY_PAGE = 50;

const NO_MESSAGES: DirectMessage[] = [];

function storedMessages(friendKey: string): DirectMessage[] {
  return useAppStore.getState().dmCache[friendKey]?.messages ?? NO_MESSAGES;
}

/**
 * Marks the conversation read here and on the relay, only while the user can see it: a hidden
 * window reads nothing, and the mark follows when it is shown again.
 */
export function markConversationRead(friend: Pick<Friend, 'publicKey' | 'relayServerUrl'>): void {
  if (pageVisibility() !== 'visible') return;
  useAppStore.getState().markDmRead(friend.publicKey);
  markDmConversationRead(friend.relayServerUrl, friend.publicKey).catch(() => undefined);
}

export interface DmConversation {
  messages: DirectMessage[];
  hasMoreHistory: boolean;
  isLoadingOlder: boolean;
  loadOlder: () => Promise<void>;
}

export function useDmConversation(identity: Identity, friend: Friend | null): DmConversation {
  const friendKey = friend?.publicKey ?? null;
  const encryptionKey = friend?.encryptionPublicKey ?? '';
  const messages = useAppStore((s) => (friendKey ? s.dmCache[friendKey]?.messages : undefined)) ?? NO_MESSAGES;
  const [moreHistory, setMoreHistory] = useState(true);
  const [loadingOlder, setLoadingOlder] = useState(false);
  const loadingOlderRef = useRef(false);

  // The effects below run for a new friend or key only; they read the rest as it is then.
  const latest = useRef({ identity, friend });
  useEffect(() => {
    latest.current = { identity, friend };
  });

  useEffect(() => {
    const { identity: me, friend: current } = latest.current;
    if (current === null) return undefined;
    let live = true;
    const key = current.publicKey;

    void (async () => {
      const cached = await loadCachedDirectMessages(key);
      if (!live) return;
      const usable = cached.filter((message) => isBetween(message, me.publicKey, key));
      if (usable.length > 0 && !useAppStore.getState().dmCache[key]) {
        useAppStore.getState().setDirectMessages(key, orderedConversation(usable));
      }
      setMoreHistory(true);
      markConversationRead(current);

      const before = storedMessages(key);
      let page: DirectMessage[];
      try {
        page = (await openHistoryPage(await fetchDmHistory(current.relayServerUrl, me.publicKey, key), me, current)).messages;
      } catch {
        return;
      }
      if (!live) return;
      useAppStore.getState().setDirectMessages(key, mergeOpenedPage(page, before, storedMessages(key)));
    })();

    if (!current.encryptionPublicKey) {
      fetchFriends(current.relayServerUrl).then(
        (rows) => {
          const row = Array.isArray(rows) ? rows.find((r) => r?.publicKey === key) : undefined;
          const found = typeof row?.encryptionPublicKey === 'string' ? row.encryptionPublicKey : '';
          const stored = useAppStore.getState().friends.find((f) => f.publicKey === key);
          if (live && found && stored && !stored.encryptionPublicKey) {
            useAppStore.getState().addFriend({ ...stored, encryptionPublicKey: found });
          }
        },
        () => undefined,
      );
    }
    return () => {
      live = false;
    };
  }, [friendKey, encryptionKey]);

  const loadOlder = useCallback(async () => {
    const { identity: me, friend: current } = latest.current;
    if (current === null || loadingOlderRef.current) return;
    const key = current.publicKey;
    const shown = storedMessages(key);
    if (shown.length === 0) return;
    loadingOlderRef.current = true;
    setLoadingOlder(true);
    try {
      const answer = await fetchDmHistory(current.relayServerUrl, me.publicKey, key, { before: shown[0]!.timestamp });
      const stillOpen = () => latest.current.friend?.publicKey === key;
      if (Array.isArray(answer) && answer.length === 0) {
        if (stillOpen()) setMoreHistory(false);
        return;
      }
      const page = await openHistoryPage(answer, me, current);
      useAppStore.getState().setDirectMessages(key, prependOlder(page.messages, storedMessages(key)));
      if (page.answered < DM_HISTORY_PAGE && stillOpen()) setMoreHistory(false);
    } catch (error) {
      console.error(DM_TEXTS.olderFailedLog, error);
    } finally {
      loadingOlderRef.current = false;
      setLoadingOlder(false);
    }
  }, []);

  return { messages, hasMoreHistory: moreHistory, isLoadingOlder: loadingOlder, loadOlder };
}
