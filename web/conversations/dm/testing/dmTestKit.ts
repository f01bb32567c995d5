// People with real keys for the direct-message tests: fixed Ed25519 and X25519 pairs made from
// seeds, messages sealed and signed the way a friend's client writes them, and the records the
// store holds.

import { createPrivateKey, sign as signBytes, type KeyObject } from 'node:crypto';
import nacl from 'tweetnacl';
import { bytesToBase64, bytesToBase64Url } from '../../../foundation/identity/base64';
import type { DirectMessage, Friend, Identity } from '../../../foundation/model';
import { dmSignedText } from '../dmSignature';

export const RELAY = 'https://relay.example';
export const OTHER_RELAY = 'https://other.example';

// PKCS#8 of an Ed25519 key: this header, then the 32-byte seed.
const PKCS8_PREFIX = Uint8Array.of(0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20);

export interface TestPerson {
  name: string;
  /** URL-safe Base64 of the Ed25519 public key. */
  publicKey: string;
  pkcs8: Uint8Array;
  encryptionPublicKey: string;
  encryptionSecret: Uint8Array;
}

/** A person whose keys follow from the seed byte, the same in every run. */
export function person(name: string, seedByte: number): TestPerson {
  const seed = new Uint8Array(32).fill(seedByte);
  const signing = nacl.sign.keyPair.fromSeed(seed);
  const box = nacl.box.keyPair.fromSecretKey(new Uint8Array(32).fill(seedByte ^ 0x5a));
  const pkcs8 = new Uint8Array(PKCS8_PREFIX.length + 32);
  pkcs8.set(PKCS8_PREFIX);
  pkcs8.set(seed, PKCS8_PREFIX.length);
  return {
    name,
    publicKey: bytesToBase64Url(signing.publicKey),
    pkcs8,
    encryptionPublicKey: bytesToBase64(box.publicKey),
    encryptionSecret: box.secretKey,
  };
}

export const ME = person('robin', 1);
export const BEA = person('Bea', 2);
export const CAL = person('Cal', 3);
export const MALLORY = person('Mallory', 4);

/** The identity of a page that still holds its keys (no desktop host in these tests). */
export function identityOf(p: TestPerson = ME, extra: Partial<Identity> = {}): Identity {
  return {
    publicKey: p.publicKey,
    username: p.name,
    pfp: null,
    privateKeyBytes: p.pkcs8,
    encryptionPublicKey: p.encryptionPublicKey,
    encryptionPrivateKeyBytes: p.encryptionSecret,
    servers: [{ id: 'relay', name: 'Relay', url: RELAY }],
    sessionTokens: {},
    favGifs: [],
    ...extra,
  };
}

export function friendOf(p: TestPerson, extra: Partial<Friend> = {}): Friend {
  return {
    publicKey: p.publicKey,
    username: p.name,
    pfp: null,
    encryptionPublicKey: p.encryptionPublicKey,
    relayServerUrl: RELAY,
    since: '2025-01-01T00:00:00.000Z',
    safetyNumberVerified: false,
    crossServerKeyMismatch: false,
    ...extra,
  };
}

// The box key of each pair and the signing key of each person, made once: the kit seals and signs
// hundreds of messages.
const boxKeys = new Map<string, Uint8Array>();
const signingKeys = new Map<string, KeyObject>();

function boxKey(from: TestPerson, to: TestPerson): Uint8Array {
  const pair = `${from.publicKey} ${to.publicKey}`;
  let key = boxKeys.get(pair);
  if (!key) {
    key = nacl.box.before(nacl.box.keyPair.fromSecretKey(to.encryptionSecret).publicKey, from.encryptionSecret);
    boxKeys.set(pair, key);
  }
  return key;
}

export function seal(from: TestPerson, to: TestPerson, text: string): string {
  const nonce = nacl.randomBytes(nacl.box.nonceLength);
  const box = nacl.box.after(new TextEncoder().encode(text), nonce, boxKey(from, to));
  const envelope = new Uint8Array(nonce.length + box.length);
  envelope.set(nonce);
  envelope.set(box, nonce.length);
  return bytesToBase64(envelope);
}

export function sign(from: TestPerson, recipientId: string, timestamp: string, envelope: string): string {
  let key = signingKeys.get(from.publicKey);
  if (!key) {
    key = createPrivateKey({ key: Buffer.from(from.pkcs8), format: 'der', type: 'pkcs8' });
    signingKeys.set(from.publicKey, key);
  }
  return bytesToBase64Url(signBytes(null, Buffer.from(dmSignedText(recipientId, timestamp, envelope), 'utf8'), key));
}

let nextId = 1000;

/** A message as a relay delivers it: sealed for the recipient, signed by the sender. */
export function wireMessage(
  from: TestPerson,
  to: TestPerson,
  text: string,
  { id = nextId++, timestamp = '2025-06-01T10:00:00.000Z', envelope }: { id?: number | string; timestamp?: string; envelope?: string } = {},
): DirectMessage {
  const content = envelope ?? seal(from, to, text);
  return { id, senderId: from.publicKey, recipientId: to.publicKey, content, timestamp, signature: sign(from, to.publicKey, timestamp, content) };
}

/** A message as the store holds it (plaintext). */
export function storedMessage(from: TestPerson, to: TestPerson, text: string, id: number | string, timestamp: string): DirectMessage {
  return { ...wireMessage(from, to, text, { id, timestamp }), content: text };
}

/** Writes into a React-controlled input the way typing does. */
export function typeInto(input: HTMLInputElement, text: string): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  setter.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

export function pressKey(target: EventTarget, key: string): void {
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
}
