// The send road of one direct message: sealed for the friend, signed, posted to the friend's
// relay, and added to the conversation with its plaintext. The relay's copy on the socket may
// come before or after the answer; either way the message is shown once.

import { encryptDirectMessage, signDirectMessage } from '../../foundation/identity/identityCrypto';
import { sendRelayDm } from '../../foundation/session/endpoints';
import { useAppStore } from '../../foundation/store/appStore';
import type { DirectMessage, Friend, Identity } from '../../foundation/model';
import { holdsMessage } from './dmConversation';
import { DM_TEXTS } from './dmTexts';

export type SendingIdentity = Pick<Identity, 'publicKey' | 'privateKeyBytes' | 'encryptionPrivateKeyBytes'>;

/** Adds the message to the friend's conversation unless it is there already. */
export function appendUnlessHeld(friendKey: string, message: DirectMessage): boolean {
  const store = useAppStore.getState();
  if (holdsMessage(store.dmCache[friendKey]?.messages ?? [], message)) return false;
  store.appendDirectMessage(friendKey, message);
  return true;
}

/**
 * Sends an already checked text. Resolves with the message as stored once the relay took it;
 * rejects with the failure of whichever step failed.
 */
export async function sendDirectMessage(friend: Friend, text: string, identity: SendingIdentity): Promise<DirectMessage> {
  const envelope = await encryptDirectMessage(identity.encryptionPrivateKeyBytes, friend.encryptionPublicKey, text);
  const timestamp = new Date().toISOString();
  const signature = await signDirectMessage(identity.privateKeyBytes, envelope, friend.publicKey, timestamp);
  const answer = await sendRelayDm(friend.relayServerUrl, {
    senderId: identity.publicKey,
    recipientId: friend.publicKey,
    signature,
    timestamp,
    content: envelope,
  });
  const id = (answer as { id?: unknown } | null)?.id;
  if (typeof id !== 'string' && typeof id !== 'number') throw new Error(DM_TEXTS.sendFailed);
  // Only the id is the relay's: the rest is what was signed here, so the relay cannot attach this
  // plaintext to other fields.
  const message: DirectMessage = {
    id,
    senderId: identity.publicKey,
    recipientId: friend.publicKey,
    content: text,
    timestamp,
    signature,
  };
  appendUnlessHeld(friend.publicKey, message);
  return message;
}
