// The friend operations the views call. Each one asks the server first and changes the store
// only once the server agreed, so a failed request leaves the lists as they were; the error is
// passed on for the calling view to show.

import {
  acceptFriendRequest,
  blockUser,
  rejectFriendRequest,
  sendFriendRequest,
  unblockUser,
  unfriendUser,
} from '../session/endpoints';
import { useAppStore } from '../store/appStore';
import type { ServerEntry } from '../model';
import { keepKnownKey } from './friendMerge';

export const BLOCK_UNREACHABLE_TEXT =
  'Could not reach any server to block this user — check your connection and try again';

export function blockPartialText(succeeded: number, total: number): string {
  return `Blocked on ${succeeded}/${total} servers — retry to finish blocking on the rest`;
}

export interface FriendActions {
  sendRequest(serverUrl: string, recipientPublicKey: string): Promise<void>;
  accept(serverUrl: string, requestId: string, requesterPublicKey: string): Promise<void>;
  reject(serverUrl: string, requestId: string): Promise<void>;
  removeFriendship(serverUrl: string, publicKey: string): Promise<void>;
  block(servers: readonly ServerEntry[], publicKey: string): Promise<void>;
  unblock(serverUrl: string, publicKey: string): Promise<void>;
}

export const friendActions: FriendActions = {
  async sendRequest(serverUrl, recipientPublicKey) {
    const sent = await sendFriendRequest(serverUrl, recipientPublicKey);
    useAppStore.getState().addOutgoingFriendRequest(serverUrl, {
      id: sent.id,
      recipientId: sent.recipientId,
      recipientUsername: '',
      recipientPfp: null,
      recipientEncryptionPublicKey: '',
      createdAt: sent.createdAt,
      serverUrl,
    });
  },

  async accept(serverUrl, requestId, requesterPublicKey) {
    const accepted = await acceptFriendRequest(serverUrl, requestId);
    const store = useAppStore.getState();
    store.removeIncomingFriendRequest(serverUrl, requestId);
    const known = store.friends.find((friend) => friend.publicKey === requesterPublicKey);
    store.addFriend({
      publicKey: requesterPublicKey,
      username: accepted.requesterUsername,
      pfp: accepted.requesterPfp,
      relayServerUrl: serverUrl,
      since: accepted.since,
      safetyNumberVerified: false,
      ...keepKnownKey(known?.encryptionPublicKey, accepted.requesterEncryptionPublicKey),
    });
  },

  async reject(serverUrl, requestId) {
    await rejectFriendRequest(serverUrl, requestId);
    useAppStore.getState().removeIncomingFriendRequest(serverUrl, requestId);
  },

  async removeFriendship(serverUrl, publicKey) {
    await unfriendUser(serverUrl, publicKey);
    useAppStore.getState().removeFriend(publicKey);
  },

  async block(servers, publicKey) {
    const targets = servers.filter((server) => !server.pending);
    const results = await Promise.allSettled(targets.map((server) => blockUser(server.url, publicKey)));
    const succeeded = results.filter((result) => result.status === 'fulfilled').length;
    if (targets.length > 0 && succeeded === 0) throw new Error(BLOCK_UNREACHABLE_TEXT);
    // Blocked somewhere is enough to stop showing them; blocking again finishes the rest.
    useAppStore.getState().removeFriend(publicKey);
    if (succeeded < targets.length) throw new Error(blockPartialText(succeeded, targets.length));
  },

  async unblock(serverUrl, publicKey) {
    await unblockUser(serverUrl, publicKey);
  },
};

/** The friend operations; the same object on every render. */
export function useFriendActions(): FriendActions {
  return friendActions;
}
