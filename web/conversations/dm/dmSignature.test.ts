import { describe, expect, it, vi } from 'vitest';
import { base64UrlToBytes, bytesToBase64Url } from '../../foundation/identity/base64';
import type { DirectMessage } from '../../foundation/model';
import { canonicalBase64UrlBytes, DM_SIGNED_TEXT_MAX_BYTES, dmSignedText, verifyDirectMessageSignature } from './dmSignature';
import { BEA, CAL, ME, wireMessage } from './testing/dmTestKit';

const TIME = '2025-06-01T10:00:00.123Z';

/** A message from Bea to me whose signature holds both "-" or "_" and a last character with spare bits. */
function signedMessage(): DirectMessage {
  for (let i = 0; ; i++) {
    const message = wireMessage(BEA, ME, `hello ${i}`, { timestamp: TIME, envelope: `ZW52ZWxvcGU${i}` });
    if (/[-_]/.test(message.signature)) return message;
  }
}

const message = signedMessage();

/** The signature's scalar plus the group order: the same signature, spelled differently. */
function malleated(signature: string): string {
  const bytes = base64UrlToBytes(signature);
  const order = [0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14];
  let carry = 0;
  for (let i = 0; i < 32; i++) {
    const add = (i < 16 ? order[i]! : 0) + (i === 31 ? 0x10 : 0);
    const sum = bytes[32 + i]! + add + carry;
    bytes[32 + i] = sum & 0xff;
    carry = sum >> 8;
  }
  return bytesToBase64Url(bytes);
}

/** The last character of an unpadded 43-character text with one of its two spare bits set. */
function withSpareBits(text: string): string {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
  const last = alphabet.indexOf(text.at(-1)!);
  return text.slice(0, -1) + alphabet[last | 1]!;
}

describe('the signature of a received direct message', () => {
  it.each<[string, Partial<DirectMessage>, boolean]>([
    ['as signed', {}, true],
    ['one millisecond later', { timestamp: '2025-06-01T10:00:00.124Z' }, false],
    ['the same instant written without milliseconds', { timestamp: '2025-06-01T10:00:00Z' }, false],
    ['one character of the envelope changed', { content: message.content.replace(/.$/, 'X') }, false],
    ['another recipient', { recipientId: CAL.publicKey }, false],
    ['another sender', { senderId: CAL.publicKey }, false],
    ['the signature padded', { signature: `${message.signature}==` }, false],
    ['the signature in the standard alphabet', { signature: message.signature.replace(/-/g, '+').replace(/_/g, '/') }, false],
    ['the signature re-spelled with the group order added', { signature: malleated(message.signature) }, false],
    ['the signature one byte short', { signature: bytesToBase64Url(base64UrlToBytes(message.signature).subarray(1)) }, false],
    ['a sender key of 31 bytes', { senderId: bytesToBase64Url(base64UrlToBytes(BEA.publicKey).subarray(1)) }, false],
    ['a sender key of 33 bytes', { senderId: bytesToBase64Url(Uint8Array.of(...base64UrlToBytes(BEA.publicKey), 0)) }, false],
    ['a sender key with its spare bits set', { senderId: withSpareBits(BEA.publicKey) }, false],
    ['an empty signature', { signature: '' }, false],
  ])('%s', async (_case, change, valid) => {
    expect(await verifyDirectMessageSignature({ ...message, ...change })).toBe(valid);
  });

  it('fields that are not text never verify', async () => {
    expect(await verifyDirectMessageSignature({ ...message, timestamp: 1 as unknown as string })).toBe(false);
    expect(await verifyDirectMessageSignature({ ...message, senderId: null as unknown as string })).toBe(false);
  });
});

describe('the length of what is verified', () => {
  /** A message from Bea to me, truly signed, whose signed text is `bytes` long (a multi-byte time where asked). */
  function signedOfLength(bytes: number, wideTime = false): DirectMessage {
    const timestamp = wideTime ? `${TIME}${'é'.repeat(1000)}` : TIME;
    const fixed = new TextEncoder().encode(dmSignedText(ME.publicKey, timestamp, '')).length;
    return wireMessage(BEA, ME, 'hi', { timestamp, envelope: 'A'.repeat(bytes - fixed) });
  }

  it.each<[string, number, boolean, boolean]>([
    ['the longest text allowed', DM_SIGNED_TEXT_MAX_BYTES, false, true],
    ['one byte more', DM_SIGNED_TEXT_MAX_BYTES + 1, false, false],
    ['one byte more, counted in bytes rather than characters', DM_SIGNED_TEXT_MAX_BYTES + 1, true, false],
    ['the 64 KiB that end the web process', 65_536, false, false],
  ])('%s', async (_case, bytes, wideTime, verified) => {
    const message = signedOfLength(bytes, wideTime);
    expect(new TextEncoder().encode(dmSignedText(message.recipientId, message.timestamp, message.content)).length).toBe(bytes);
    const verify = vi.spyOn(crypto.subtle, 'verify');
    try {
      expect(await verifyDirectMessageSignature(message)).toBe(verified);
      // A text over the bound never reaches the platform's check.
      expect(verify).toHaveBeenCalledTimes(verified ? 1 : 0);
    } finally {
      verify.mockRestore();
    }
  });
});

describe('canonical URL-safe Base64', () => {
  it.each<[string, unknown, number, boolean]>([
    ['a 32-byte key', BEA.publicKey, 32, true],
    ['a 32-byte key asked as 33 bytes', BEA.publicKey, 33, false],
    ['padding', `${BEA.publicKey}=`, 32, false],
    ['a character outside the alphabet', `${BEA.publicKey.slice(0, -1)}*`, 32, false],
    ['not text', 42, 32, false],
  ])('%s', (_case, text, length, accepted) => {
    expect(canonicalBase64UrlBytes(text, length) !== null).toBe(accepted);
  });
});
