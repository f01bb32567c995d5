// Applies one server's live friend events to the store. The socket stays subscribed for as long
// as the listener is mounted, whichever server the user is looking at.

import type { ServerSocketMessage } from '../session/socketMessages';
import { useAuthenticatedServerSocket } from '../session/useAuthenticatedServerSocket';
import { notifyInBackground } from '../sound/notifyInBackground';
import { useAppStore } from '../store/appStore';
import { keepKnownKey } from './friendMerge';

/** Applies a friend event that arrived on the server's socket; other messages are ignored. */
export function applyFriendEvent(serverUrl: string, message: ServerSocketMessage): void {
  const store = useAppStore.getState();
  switch (message.type) {
    case 'FRIEND_REQUEST_RECEIVED': {
      store.addIncomingFriendRequest(serverUrl, {
        id: message.id,
        requesterId: message.requesterId,
        requesterUsername: message.requesterUsername,
        requesterPfp: message.requesterPfp,
        requesterEncryptionPublicKey: '',
        createdAt: message.createdAt,
        serverUrl,
      });
      notifyInBackground({
        title: 'New friend request',
        body: `${message.requesterUsername} wants to be friends`,
        serverUrl,
      });
      return;
    }
    case 'FRIEND_REQUEST_ACCEPTED': {
      // Only a request we sent on this server can turn into a friend; anything else would let
      // a server put arbitrary people on the friend list.
      const outgoing = store.outgoingFriendRequests[serverUrl] ?? [];
      if (!outgoing.some((request) => request.recipientId === message.recipientId)) return;
      store.setOutgoingFriendRequests(
        serverUrl,
        outgoing.filter((request) => request.recipientId !== message.recipientId),
      );
      const known = store.friends.find((friend) => friend.publicKey === message.recipientId);
      store.addFriend({
        publicKey: message.recipientId,
        username: message.recipientUsername,
        pfp: message.recipientPfp,
        // A friendship we already have stays the relay: the older one carries the messages.
        relayServerUrl: known?.relayServerUrl ?? serverUrl,
        since: known?.since ?? message.since,
        safetyNumberVerified: false,
        ...keepKnownKey(known?.encryptionPublicKey, message.recipientEncryptionPublicKey),
      });
      notifyInBackground({
        title: 'Friend request accepted',
        body: `${message.recipientUsername} accepted your friend request`,
        serverUrl,
      });
      return;
    }
    case 'FRIEND_REMOVED': {
      // A server can only end the friendship it carries; one made on another server stays.
      const known = store.friends.find((friend) => friend.publicKey === message.publicKey);
      if (known?.relayServerUrl === serverUrl) store.removeFriend(message.publicKey);
      return;
    }
    default:
      return;
  }
}

/** Listens for friend events of one server; draws nothing. */
export function FriendEventsListener({ serverUrl }: { serverUrl: string }) {
  useAuthenticatedServerSocket(serverUrl, (message) => applyFriendEvent(serverUrl, message));
  return null;
}
