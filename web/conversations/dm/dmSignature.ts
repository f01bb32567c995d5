// Whether a received direct message was really signed by its sender for its recipient, at its
// time, over its envelope. The relay is not trusted: every field is checked as it arrived, and a
// key or signature is accepted only in its one canonical text form, so a message cannot come back
// under a second spelling of the same signature (which would slip past the duplicate check).

import { base64UrlToBytes, bytesToBase64Url } from '../../foundation/identity/base64';
import type { DirectMessage } from '../../foundation/model';

const SIGNING_KEY_BYTES = 32;
/**
 * The longest signed text that is verified at all. The send box's largest text makes an envelope
 * of under 4,000 characters, so this leaves twice that room; anything longer is refused unread.
 * WebKit's Ed25519 check ends the web process for data of about 64 KiB and more, so a relay must
 * never get such a length to it.
 */
export const DM_SIGNED_TEXT_MAX_BYTES = 8 * 1024;
const SIGNATURE_BYTES = 64;
const URL_SAFE_ALPHABET = /^[A-Za-z0-9_-]*$/;

// The order of the Ed25519 group, little-endian. A signature whose scalar half is not below it is
// another spelling of a valid one; refusing it keeps each signature's bytes unique.
const GROUP_ORDER = Uint8Array.of(
  0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
);

/** The text a direct message's signature covers. */
export function dmSignedText(recipientId: string, timestamp: string, envelope: string): string {
  return `dm:${recipientId}:${timestamp}:${envelope}`;
}

/**
 * The bytes of URL-safe Base64 without padding, only when the text is the canonical encoding of
 * exactly `length` bytes; null otherwise.
 */
export function canonicalBase64UrlBytes(text: unknown, length: number): Uint8Array<ArrayBuffer> | null {
  if (typeof text !== 'string' || !URL_SAFE_ALPHABET.test(text)) return null;
  if (text.length !== Math.ceil((length * 4) / 3)) return null;
  let bytes: Uint8Array<ArrayBuffer>;
  try {
    bytes = base64UrlToBytes(text);
  } catch {
    return null;
  }
  if (bytes.length !== length || bytesToBase64Url(bytes) !== text) return null;
  return bytes;
}

function scalarIsReduced(signature: Uint8Array): boolean {
  for (let i = 31; i >= 0; i--) {
    const byte = signature[32 + i]!;
    const limit = GROUP_ORDER[i]!;
    if (byte !== limit) return byte < limit;
  }
  return false;
}

type SignedFields = Pick<DirectMessage, 'senderId' | 'recipientId' | 'timestamp' | 'content' | 'signature'>;

/**
 * True when the signature verifies under the sender's key; any malformed field gives false. The
 * platform's Ed25519 does the check: a page of history is fifty of them.
 */
export async function verifyDirectMessageSignature(message: SignedFields): Promise<boolean> {
  const key = canonicalBase64UrlBytes(message.senderId, SIGNING_KEY_BYTES);
  const signature = canonicalBase64UrlBytes(message.signature, SIGNATURE_BYTES);
  if (key === null || signature === null || !scalarIsReduced(signature)) return false;
  if (typeof message.recipientId !== 'string' || typeof message.timestamp !== 'string') return false;
  if (typeof message.content !== 'string') return false;
  const signed = dmSignedText(message.recipientId, message.timestamp, message.content);
  // Every character is at least one byte: a text this long is refused before it is encoded.
  if (signed.length > DM_SIGNED_TEXT_MAX_BYTES) return false;
  const text = new TextEncoder().encode(signed);
  if (text.length > DM_SIGNED_TEXT_MAX_BYTES) return false;
  try {
    const publicKey = await crypto.subtle.importKey('raw', new Uint8Array(key), { name: 'Ed25519' }, false, ['verify']);
    return await crypto.subtle.verify({ name: 'Ed25519' }, publicKey, new Uint8Array(signature), text);
  } catch {
    return false;
  }
}
