// Turning what a relay delivered into messages the user can read: only messages between the user
// and the friend whose signature verifies are kept, and each envelope is opened on its own, so
// one that cannot be opened costs only its own text.

import { decryptDirectMessage } from '../../foundation/identity/identityCrypto';
import type { DirectMessage, Friend, Identity } from '../../foundation/model';
import { asDirectMessage, isBetween } from './dmPair';
import { verifyDirectMessageSignature } from './dmSignature';
import { DM_TEXTS } from './dmTexts';

export type DmKeys = Pick<Identity, 'publicKey' | 'encryptionPrivateKeyBytes'>;

/** The plaintext of an envelope from or to the friend, or the fixed text when it cannot be opened. */
export async function openEnvelope(identity: DmKeys, friend: Pick<Friend, 'encryptionPublicKey'>, envelope: string): Promise<string> {
  try {
    return await decryptDirectMessage(identity.encryptionPrivateKeyBytes, friend.encryptionPublicKey, envelope);
  } catch {
    return DM_TEXTS.undecryptable;
  }
}

/** Whether a delivered message may be used in the conversation with the friend. */
export async function isTrustedInConversation(message: DirectMessage, me: string, friendKey: string): Promise<boolean> {
  return isBetween(message, me, friendKey) && (await verifyDirectMessageSignature(message));
}

export interface OpenedPage {
  /** How many messages the relay answered, before any was dropped. */
  answered: number;
  /** The usable ones, with their plaintext, in the relay's order. */
  messages: DirectMessage[];
}

/** A history page as the relay answered it; an answer that is not a list is a failed fetch. */
export async function openHistoryPage(answer: unknown, identity: DmKeys, friend: Friend): Promise<OpenedPage> {
  if (!Array.isArray(answer)) throw new Error('Failed to fetch DM history');
  const opened = await Promise.all(
    answer.map(async (value): Promise<DirectMessage | null> => {
      const message = asDirectMessage(value);
      if (message === null || !(await isTrustedInConversation(message, identity.publicKey, friend.publicKey))) return null;
      return { ...message, content: await openEnvelope(identity, friend, message.content) };
    }),
  );
  return { answered: answer.length, messages: opened.filter((message): message is DirectMessage => message !== null) };
}
