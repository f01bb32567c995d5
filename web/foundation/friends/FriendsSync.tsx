// Keeps the store's friends and friend requests in step with the joined servers: a full load when
// the window starts or the saved servers change, then each server's live friend events.

import { useEffect, useMemo } from 'react';
import { fetchFriendRequests, fetchFriends, type FriendRequestsAnswer } from '../session/endpoints';
import { useAppStore } from '../store/appStore';
import type { ServerEntry } from '../model';
import { FriendEventsListener } from './FriendEventsListener';
import { mergeFriendLists, type ServerFriendList } from './friendMerge';

function storeFriendRequests(serverUrl: string, answer: FriendRequestsAnswer): void {
  const store = useAppStore.getState();
  store.setIncomingFriendRequests(
    serverUrl,
    answer.incoming.map((request) => ({
      id: request.id,
      requesterId: request.requesterId,
      requesterUsername: request.requesterUsername,
      requesterPfp: request.requesterPfp,
      requesterEncryptionPublicKey: request.requesterEncryptionPublicKey ?? '',
      createdAt: request.createdAt,
      serverUrl,
    })),
  );
  store.setOutgoingFriendRequests(
    serverUrl,
    answer.outgoing.map((request) => ({
      id: request.id,
      recipientId: request.recipientId,
      recipientUsername: request.recipientUsername,
      recipientPfp: request.recipientPfp,
      recipientEncryptionPublicKey: request.recipientEncryptionPublicKey ?? '',
      createdAt: request.createdAt,
      serverUrl,
    })),
  );
}

/**
 * Loads friends and friend requests from the given servers (none of them pending), all at once.
 * Failures are silent and keep what the store holds. `isCurrent` lets a superseded load drop
 * its answers.
 */
export async function loadFriends(serverUrls: readonly string[], isCurrent: () => boolean = () => true): Promise<void> {
  const requests = serverUrls.map((serverUrl) =>
    fetchFriendRequests(serverUrl).then(
      (answer) => {
        if (isCurrent()) storeFriendRequests(serverUrl, answer);
      },
      () => undefined,
    ),
  );

  const lists: ServerFriendList[] = await Promise.all(
    serverUrls.map((serverUrl) =>
      fetchFriends(serverUrl).then(
        (rows) => ({ serverUrl, rows }),
        () => ({ serverUrl, rows: null }),
      ),
    ),
  );
  if (isCurrent()) {
    const store = useAppStore.getState();
    for (const friend of mergeFriendLists(lists, store.friends)) store.addFriend(friend);
  }
  await Promise.all(requests);
}

/** The URLs of the saved servers that are not pending, in saved order. */
export function activeServerUrls(servers: readonly ServerEntry[]): string[] {
  return servers.filter((server) => !server.pending).map((server) => server.url);
}

/** Draws nothing; one friend-event listener per saved server that is not pending. */
export function FriendsSync({ servers }: { servers: readonly ServerEntry[] }) {
  // The load follows the saved URLs and their order. Only servers that are not pending are asked,
  // so a pending server being approved counts as a change as well.
  const urlsKey = JSON.stringify(activeServerUrls(servers));
  const urls = useMemo(() => JSON.parse(urlsKey) as string[], [urlsKey]);

  useEffect(() => {
    let current = true;
    void loadFriends(urls, () => current);
    return () => {
      current = false;
    };
  }, [urls]);

  return (
    <>
      {urls.map((url) => (
        <FriendEventsListener key={url} serverUrl={url} />
      ))}
    </>
  );
}
