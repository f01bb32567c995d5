// Ed25519 checks of the four signed texts a client sends. They are strict on purpose: a client
// that signs a slightly different text (a missing piece, another separator, a re-formatted
// timestamp) or encodes a key or signature in another alphabet must fail here, not later.

import { createPublicKey, verify, type KeyObject } from 'node:crypto';

const SIGNING_KEY_TEXT = /^[A-Za-z0-9_-]{43}$/;
const SIGNATURE_TEXT = /^[A-Za-z0-9_-]{86}$/;
const ENCRYPTION_KEY_TEXT = /^[A-Za-z0-9+/]{43}=$/;
// The form a browser's Date#toISOString gives, which is what clients sign and send.
const ISO_TIMESTAMP = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

/** The exact texts that are signed, joined without any escaping. */
export const signedText = {
  challenge: (challenge: string): string => challenge,
  join: (publicKey: string, timestamp: string): string => `join:${publicKey}:${timestamp}`,
  channelMessage: (roomId: string, timestamp: string, content: string): string => `${roomId}:${timestamp}:${content}`,
  directMessage: (recipientId: string, timestamp: string, content: string): string =>
    `dm:${recipientId}:${timestamp}:${content}`,
};

/**
 * A signing public key: URL-safe Base64 without padding of 32 raw bytes (43 characters). The
 * re-encoding comparison rejects texts whose unused low bits are set, which decode to the same
 * bytes but are not what a conforming encoder produces.
 */
export function isSigningKey(text: unknown): text is string {
  if (typeof text !== 'string' || !SIGNING_KEY_TEXT.test(text)) return false;
  const bytes = Buffer.from(text, 'base64url');
  return bytes.length === 32 && bytes.toString('base64url') === text;
}

/** A signature: URL-safe Base64 without padding of 64 bytes (86 characters). */
export function isSignatureText(text: unknown): text is string {
  if (typeof text !== 'string' || !SIGNATURE_TEXT.test(text)) return false;
  const bytes = Buffer.from(text, 'base64url');
  return bytes.length === 64 && bytes.toString('base64url') === text;
}

/** An X25519 encryption public key: standard Base64 with padding of 32 bytes (44 characters). */
export function isEncryptionKey(text: unknown): text is string {
  if (typeof text !== 'string' || !ENCRYPTION_KEY_TEXT.test(text)) return false;
  const bytes = Buffer.from(text, 'base64');
  return bytes.length === 32 && bytes.toString('base64') === text;
}

/** An ISO 8601 time with milliseconds and "Z" that names a real instant. */
export function isIsoTimestamp(text: unknown): text is string {
  return typeof text === 'string' && ISO_TIMESTAMP.test(text) && Number.isFinite(Date.parse(text));
}

const importedKeys = new Map<string, KeyObject | null>();

function importSigningKey(publicKey: string): KeyObject | null {
  let key = importedKeys.get(publicKey);
  if (key === undefined) {
    try {
      key = createPublicKey({ key: { kty: 'OKP', crv: 'Ed25519', x: publicKey }, format: 'jwk' });
    } catch {
      key = null;
    }
    // Bounded: a long run with many generated identities must not grow this without limit.
    if (importedKeys.size > 10_000) importedKeys.clear();
    importedKeys.set(publicKey, key);
  }
  return key;
}

/** Whether `signature` is a valid Ed25519 signature by `publicKey` over the UTF-8 bytes of `text`. */
export function verifySignedText(publicKey: unknown, text: string, signature: unknown): boolean {
  if (!isSigningKey(publicKey) || !isSignatureText(signature)) return false;
  const key = importSigningKey(publicKey);
  if (!key) return false;
  try {
    return verify(null, Buffer.from(text, 'utf8'), key, Buffer.from(signature, 'base64url'));
  } catch {
    return false;
  }
}

export function verifyChallenge(publicKey: unknown, challenge: string, signature: unknown): boolean {
  return verifySignedText(publicKey, signedText.challenge(challenge), signature);
}

export function verifyJoin(publicKey: unknown, timestamp: unknown, signature: unknown): boolean {
  if (typeof publicKey !== 'string' || typeof timestamp !== 'string') return false;
  return verifySignedText(publicKey, signedText.join(publicKey, timestamp), signature);
}

export function verifyChannelMessage(
  senderKey: unknown,
  roomId: unknown,
  timestamp: unknown,
  content: unknown,
  signature: unknown,
): boolean {
  if (typeof roomId !== 'string' || typeof timestamp !== 'string' || typeof content !== 'string') return false;
  return verifySignedText(senderKey, signedText.channelMessage(roomId, timestamp, content), signature);
}

export function verifyDirectMessage(
  senderKey: unknown,
  recipientId: unknown,
  timestamp: unknown,
  content: unknown,
  signature: unknown,
): boolean {
  if (typeof recipientId !== 'string' || typeof timestamp !== 'string' || typeof content !== 'string') return false;
  return verifySignedText(senderKey, signedText.directMessage(recipientId, timestamp, content), signature);
}
