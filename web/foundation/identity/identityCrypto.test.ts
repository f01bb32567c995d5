// @vitest-environment happy-dom
import {
  createCipheriv,
  createDecipheriv,
  createHash,
  createPrivateKey,
  createPublicKey,
  pbkdf2Sync,
  sign as nodeSign,
  verify as nodeVerify,
} from 'node:crypto';
import nacl from 'tweetnacl';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Identity, ServerEntry } from '../model';
import { mulberry32Words } from '../testing/seededRandom';
import { base64ToBytes, base64UrlToBytes, bytesToBase64 } from './base64';
import {
  computeSafetyNumber,
  createIdentity,
  decryptDirectMessage,
  derivePassphraseKey,
  encryptDirectMessage,
  exportIdentityFile,
  generateEncryptionKeyPair,
  safetyNumberFromDigest,
  serializeIdentityFile,
  sharedBoxKey,
  signChallengeText,
  signChannelMessage,
  signDirectMessage,
  signJoinRequest,
  unlockIdentityFile,
  type IdentityFile,
} from './identityCrypto';

// Key derivation runs 310,000 PBKDF2 rounds per file; give those tests room.
vi.setConfig({ testTimeout: 30_000 });

const PASS = 'correct horse';
const WRONG = 'Wrong passphrase or corrupted identity file';
const PKCS8_PREFIX = Buffer.from('302e020100300506032b657004220420', 'hex');

function nodePublicKey(publicKey: string) {
  return createPublicKey({ key: { kty: 'OKP', crv: 'Ed25519', x: publicKey }, format: 'jwk' });
}

function nodeVerifies(publicKey: string, text: string, signature: string): boolean {
  return nodeVerify(null, Buffer.from(text, 'utf8'), nodePublicKey(publicKey), Buffer.from(signature, 'base64url'));
}

function nodeOpen(passphrase: string, saltB64: string, ivB64: string, sealedB64: string): Buffer {
  const key = pbkdf2Sync(Buffer.from(passphrase, 'utf8'), Buffer.from(saltB64, 'base64'), 310_000, 32, 'sha256');
  const sealed = Buffer.from(sealedB64, 'base64');
  const decipher = createDecipheriv('aes-256-gcm', key, Buffer.from(ivB64, 'base64'));
  decipher.setAuthTag(sealed.subarray(sealed.length - 16));
  return Buffer.concat([decipher.update(sealed.subarray(0, sealed.length - 16)), decipher.final()]);
}

function nodeSeal(passphrase: string, saltB64: string, ivB64: string, plaintext: Uint8Array): string {
  const key = pbkdf2Sync(Buffer.from(passphrase, 'utf8'), Buffer.from(saltB64, 'base64'), 310_000, 32, 'sha256');
  const cipher = createCipheriv('aes-256-gcm', key, Buffer.from(ivB64, 'base64'));
  const body = Buffer.concat([cipher.update(plaintext), cipher.final()]);
  return Buffer.concat([body, cipher.getAuthTag()]).toString('base64');
}

/** Deterministic bytes for randomised checks that must be repeatable. */
function seededRandom(seed: number): (length: number) => Uint8Array {
  const word = mulberry32Words(seed);
  return (length) => Uint8Array.from({ length }, () => word() & 0xff);
}

const servers: ServerEntry[] = [
  { id: '6f1c2d1e-0000-4000-8000-000000000001', name: 'Home', url: 'https://chat.example', pushEnabled: true },
  { id: '6f1c2d1e-0000-4000-8000-000000000002', name: 'Work', url: 'https://work.example', pending: true },
];

describe('createIdentity', () => {
  it('writes a file that standard tools can open, holding a working signing key and encryption secret', async () => {
    const { file, identity } = await createIdentity('alice', null, PASS);

    const pkcs8 = nodeOpen(PASS, file.salt, file.iv, file.encryptedPrivateKey);
    expect(pkcs8).toHaveLength(48);
    expect(pkcs8.subarray(0, 16).equals(PKCS8_PREFIX)).toBe(true);
    expect(new Uint8Array(pkcs8)).toEqual(identity.privateKeyBytes);
    const data = Buffer.from('proof of possession');
    const signature = nodeSign(null, data, createPrivateKey({ key: pkcs8, format: 'der', type: 'pkcs8' }));
    expect(nodeVerify(null, data, nodePublicKey(file.publicKey), signature)).toBe(true);

    const secret = nodeOpen(PASS, file.salt, file.encryptionKeyIv!, file.encryptedEncryptionPrivateKey!);
    expect(secret).toHaveLength(32);
    expect(bytesToBase64(nacl.box.keyPair.fromSecretKey(new Uint8Array(secret)).publicKey)).toBe(
      file.encryptionPublicKey,
    );
  });

  it('uses the documented key forms and random parameters', async () => {
    const { file, identity } = await createIdentity('bob', 'data:image/png;base64,AAAA', PASS);
    expect(file.version).toBe(1);
    expect(file.publicKey).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(file.encryptionPublicKey).toMatch(/^[A-Za-z0-9+/]{43}=$/);
    expect(base64ToBytes(file.salt)).toHaveLength(16);
    expect(base64ToBytes(file.iv)).toHaveLength(12);
    expect(base64ToBytes(file.encryptionKeyIv!)).toHaveLength(12);
    expect(file.iv).not.toBe(file.encryptionKeyIv);
    // 48-byte key + 16-byte tag, 32-byte secret + 16-byte tag.
    expect(base64ToBytes(file.encryptedPrivateKey)).toHaveLength(64);
    expect(base64ToBytes(file.encryptedEncryptionPrivateKey!)).toHaveLength(48);
    expect(file.servers).toBeUndefined();
    expect(file.pfp).toBe('data:image/png;base64,AAAA');

    expect(identity).toEqual({
      publicKey: file.publicKey,
      username: 'bob',
      pfp: 'data:image/png;base64,AAAA',
      privateKeyBytes: identity.privateKeyBytes,
      encryptionPublicKey: file.encryptionPublicKey,
      encryptionPrivateKeyBytes: identity.encryptionPrivateKeyBytes,
      servers: [],
      sessionTokens: {},
      favGifs: [],
    });
    expect(identity.encryptionPrivateKeyBytes).toHaveLength(32);
  });

  it('gives a null picture when none is chosen', async () => {
    const { file, identity } = await createIdentity('carol', undefined, PASS);
    expect(file.pfp).toBeNull();
    expect(identity.pfp).toBeNull();
  });
});

describe('generateEncryptionKeyPair', () => {
  it('gives a Base64 public key that belongs to the 32-byte secret', async () => {
    const pair = await generateEncryptionKeyPair();
    expect(pair.secret).toHaveLength(32);
    expect(pair.publicKey).toHaveLength(44);
    expect(pair.publicKey).toBe(bytesToBase64(nacl.box.keyPair.fromSecretKey(pair.secret).publicKey));
  });
});

describe('serializeIdentityFile', () => {
  const order = [
    'version',
    'publicKey',
    'username',
    'pfp',
    'encryptedPrivateKey',
    'salt',
    'iv',
    'encryptionPublicKey',
    'encryptedEncryptionPrivateKey',
    'encryptionKeyIv',
  ];

  it('writes the creation file with two-space indentation and the fixed field order', async () => {
    const { file } = await createIdentity('dave', null, PASS);
    const text = serializeIdentityFile(file);
    expect(Object.keys(JSON.parse(text))).toEqual(order);
    expect(text.split('\n').slice(0, 3)).toEqual(['{', '  "version": 1,', `  "publicKey": "${file.publicKey}",`]);
    expect(text).toContain('\n  "pfp": null,\n');
  });

  it('keeps the order whatever order the object was built in, servers last', async () => {
    const { file } = await createIdentity('erin', null, PASS);
    const shuffled = Object.fromEntries(
      Object.entries({ ...file, servers }).reverse(),
    ) as unknown as IdentityFile;
    const text = serializeIdentityFile(shuffled);
    expect(Object.keys(JSON.parse(text))).toEqual([...order, 'servers']);
    expect(text).toContain('\n  "servers": [\n    {\n      "id": ');
    expect(JSON.parse(text)).toEqual({ ...file, servers });
  });
});

describe('unlockIdentityFile', () => {
  it('gives back the created identity, with no servers', async () => {
    const { file, identity } = await createIdentity('frank', null, PASS);
    const unlocked = await unlockIdentityFile(JSON.parse(serializeIdentityFile(file)), PASS);
    expect(unlocked).toEqual(identity);
    expect(unlocked.servers).toEqual([]);
  });

  it('gives back the servers of an exported file, with fresh salt and IVs', async () => {
    const { file, identity } = await createIdentity('grace', null, PASS);
    const exported = await exportIdentityFile({ ...identity, servers }, 'another passphrase');
    expect(exported.salt).not.toBe(file.salt);
    expect(exported.iv).not.toBe(file.iv);
    expect(exported.encryptionKeyIv).not.toBe(file.encryptionKeyIv);
    expect(Object.keys(exported)).toEqual([...Object.keys(file), 'servers']);

    const unlocked = await unlockIdentityFile(JSON.parse(serializeIdentityFile(exported)), 'another passphrase');
    expect(unlocked).toEqual({ ...identity, servers });
    await expect(unlockIdentityFile(exported, PASS)).rejects.toThrow(WRONG);
  });

  it('takes over session tokens and favourites a file carries, but never the caret colour', async () => {
    const { file } = await createIdentity('heidi', null, PASS);
    const carrying = {
      ...file,
      sessionTokens: { 'https://chat.example': 'token-1' },
      favGifs: [{ id: 'gif-1', url: 'https://gif.example/1.gif' }],
      caretColor: '#ff0000',
    };
    const unlocked = await unlockIdentityFile(carrying, PASS);
    expect(unlocked.sessionTokens).toEqual({ 'https://chat.example': 'token-1' });
    expect(unlocked.favGifs).toEqual([{ id: 'gif-1', url: 'https://gif.example/1.gif' }]);
    expect(unlocked.caretColor).toBeUndefined();
  });

  it('refuses a wrong passphrase', async () => {
    const { file } = await createIdentity('ivan', null, PASS);
    await expect(unlockIdentityFile(file, 'not it')).rejects.toThrow(WRONG);
  });

  it('refuses a damaged ciphertext of either key', async () => {
    const { file } = await createIdentity('judy', null, PASS);
    const flip = (b64: string) => {
      const bytes = base64ToBytes(b64);
      bytes[5] ^= 1;
      return bytesToBase64(bytes);
    };
    await expect(unlockIdentityFile({ ...file, encryptedPrivateKey: flip(file.encryptedPrivateKey) }, PASS)).rejects.toThrow(WRONG);
    await expect(
      unlockIdentityFile({ ...file, encryptedEncryptionPrivateKey: flip(file.encryptedEncryptionPrivateKey!) }, PASS),
    ).rejects.toThrow(WRONG);
  });

  it('refuses a file whose stated keys belong to someone else', async () => {
    const { file } = await createIdentity('mallory', null, PASS);
    const { file: other } = await createIdentity('victim', null, PASS);
    await expect(unlockIdentityFile({ ...file, publicKey: other.publicKey }, PASS)).rejects.toThrow(WRONG);
    await expect(
      unlockIdentityFile({ ...file, encryptionPublicKey: other.encryptionPublicKey }, PASS),
    ).rejects.toThrow(WRONG);
  });

  it('refuses a signing key that is not the 48-byte Ed25519 PKCS#8 form', async () => {
    const { file, identity } = await createIdentity('oscar', null, PASS);
    const seed = identity.privateKeyBytes!.subarray(16);
    const pub = base64UrlToBytes(file.publicKey);
    // The same key with its public key embedded (version 2): valid, but not the form this client writes.
    const withPublic = Buffer.concat([
      Buffer.from('3051020101300506032b657004220420', 'hex'),
      seed,
      Buffer.from('812100', 'hex'),
      pub,
    ]);
    await expect(
      unlockIdentityFile({ ...file, encryptedPrivateKey: nodeSeal(PASS, file.salt, file.iv, withPublic) }, PASS),
    ).rejects.toThrow(WRONG);
    // The right length under another algorithm identifier (X25519).
    const otherAlgorithm = Buffer.concat([Buffer.from('302e020100300506032b656e04220420', 'hex'), seed]);
    await expect(
      unlockIdentityFile({ ...file, encryptedPrivateKey: nodeSeal(PASS, file.salt, file.iv, otherAlgorithm) }, PASS),
    ).rejects.toThrow(WRONG);
    // Sanity: the genuine key sealed the same way is accepted.
    const genuine = nodeSeal(PASS, file.salt, file.iv, identity.privateKeyBytes!);
    await expect(unlockIdentityFile({ ...file, encryptedPrivateKey: genuine }, PASS)).resolves.toMatchObject({
      publicKey: file.publicKey,
    });
  });

  it('refuses an encryption secret that is not 32 bytes', async () => {
    const { file } = await createIdentity('peggy', null, PASS);
    const sealed = nodeSeal(PASS, file.salt, file.encryptionKeyIv!, new Uint8Array(31));
    await expect(unlockIdentityFile({ ...file, encryptedEncryptionPrivateKey: sealed }, PASS)).rejects.toThrow(WRONG);
  });

  it('opens a file of the earlier layout without encryption key, even when only the IV is missing', async () => {
    const { file, identity } = await createIdentity('rupert', null, PASS);
    const withoutIv = { ...file };
    delete withoutIv.encryptionKeyIv;
    expect(withoutIv.encryptionPublicKey).not.toBe('');
    expect(withoutIv.encryptedEncryptionPrivateKey).not.toBe('');
    const unlocked = await unlockIdentityFile(withoutIv, PASS);
    expect(unlocked.encryptionPublicKey).toBe('');
    expect(unlocked.encryptionPrivateKeyBytes).toBeUndefined();
    expect('encryptionPrivateKeyBytes' in unlocked).toBe(false);
    expect(unlocked.privateKeyBytes).toEqual(identity.privateKeyBytes);

    const bare = { ...file, encryptionPublicKey: '', encryptedEncryptionPrivateKey: '', encryptionKeyIv: '' };
    await expect(unlockIdentityFile(bare, PASS)).resolves.toMatchObject({ encryptionPublicKey: '' });
  });

  it('passes on the Base64 decoder error of an invalid salt, IV or key text', async () => {
    const { file } = await createIdentity('sybil', null, PASS);
    let expected: Error | undefined;
    try {
      atob('not*base64');
    } catch (e) {
      expected = e as Error;
    }
    expect(expected).toBeDefined();
    for (const field of ['salt', 'iv', 'encryptedPrivateKey'] as const) {
      const error = await unlockIdentityFile({ ...file, [field]: 'not*base64' }, PASS).catch((e: unknown) => e);
      expect(error).toBeInstanceOf(Error);
      expect((error as Error).name).toBe(expected!.name);
      expect((error as Error).message).toBe(expected!.message);
    }
  });
});

describe('derivePassphraseKey', () => {
  it('gives a non-exportable AES-256-GCM key matching PBKDF2-SHA-256 with 310,000 rounds', async () => {
    const salt = Uint8Array.from({ length: 16 }, (_, i) => i);
    const key = await derivePassphraseKey('pässword', salt);
    expect(key.extractable).toBe(false);
    expect(key.algorithm).toMatchObject({ name: 'AES-GCM', length: 256 });
    expect([...key.usages].sort()).toEqual(['decrypt', 'encrypt']);

    const iv = new Uint8Array(12).fill(7);
    const sealed = new Uint8Array(
      await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode('hello')),
    );
    const opened = nodeOpen('pässword', bytesToBase64(salt), bytesToBase64(iv), bytesToBase64(sealed));
    expect(opened.toString('utf8')).toBe('hello');
  });
});

describe('exportIdentityFile outside the desktop', () => {
  it('needs both keys in the page', async () => {
    const { identity } = await createIdentity('trent', null, PASS);
    const loadKeys = vi.fn(async () => ({ signing: identity.privateKeyBytes, encryption: identity.encryptionPrivateKeyBytes }));
    const withoutSigning: Identity = { ...identity, privateKeyBytes: undefined };
    const withoutEncryption: Identity = { ...identity, encryptionPrivateKeyBytes: undefined };
    for (const partial of [withoutSigning, withoutEncryption]) {
      await expect(exportIdentityFile(partial, PASS, loadKeys)).rejects.toThrow(
        'Identity export is not available in this context',
      );
    }
    expect(loadKeys).not.toHaveBeenCalled();
  });
});

describe('signatures', () => {
  let identity: Identity;
  beforeEach(async () => {
    ({ identity } = await createIdentity('walter', null, PASS));
  });

  const ts = '2024-05-06T07:08:09.123Z';
  const signers: [string, (key: Uint8Array | undefined) => Promise<string>, string][] = [
    ['login challenge', (k) => signChallengeText(k, 'challenge:abc:123'), 'challenge:abc:123'],
    ['server join', (k) => signJoinRequest(k, 'PUBKEY', ts), `join:PUBKEY:${ts}`],
    [
      'channel message with colons',
      (k) => signChannelMessage(k, 'time: 12:30 — see: http://x', 'general', ts),
      `general:${ts}:time: 12:30 — see: http://x`,
    ],
    ['direct message', (k) => signDirectMessage(k, 'ENV+/==', 'FRIEND', ts), `dm:FRIEND:${ts}:ENV+/==`],
  ];

  it.each(signers)('signs the %s text so that standard Ed25519 verifies it', async (_name, sign, text) => {
    const signature = await sign(identity.privateKeyBytes);
    expect(signature).toMatch(/^[A-Za-z0-9_-]{86}$/);
    expect(nodeVerifies(identity.publicKey, text, signature)).toBe(true);
    expect(nodeVerifies(identity.publicKey, text + ' ', signature)).toBe(false);
  });

  it('always gives 86 URL-safe characters, deterministically, over UTF-8 bytes', async () => {
    const key = identity.privateKeyBytes!;
    for (const text of ['', 'a', 'ünïcødé 🎮', 'x'.repeat(10_000)]) {
      const signature = await signChallengeText(key, text);
      expect(signature).toMatch(/^[A-Za-z0-9_-]{86}$/);
      expect(await signChallengeText(key, text)).toBe(signature);
      expect(nodeVerifies(identity.publicKey, text, signature)).toBe(true);
    }
  });

  it('imports the key once for concurrent signatures with the same key bytes', async () => {
    const importKey = vi.spyOn(crypto.subtle, 'importKey');
    try {
      const key = new Uint8Array(identity.privateKeyBytes!);
      const signatures = await Promise.all([
        signChallengeText(key, 'one'),
        signJoinRequest(key, identity.publicKey, ts),
        signChannelMessage(key, 'hi', 'general', ts),
      ]);
      expect(signatures).toHaveLength(3);
      expect(importKey.mock.calls.filter((call) => call[0] === 'pkcs8')).toHaveLength(1);
    } finally {
      importKey.mockRestore();
    }
  });

  it.each(signers)('refuses the %s without key bytes outside the desktop', async (_name, sign) => {
    await expect(sign(undefined)).rejects.toThrow('No signing key available');
  });
});

describe('direct-message envelopes', () => {
  const alice = nacl.box.keyPair();
  const bob = nacl.box.keyPair();
  const alicePub = bytesToBase64(alice.publicKey);
  const bobPub = bytesToBase64(bob.publicKey);

  it('opens for the recipient and for the sender, both with the friend key', async () => {
    const text = 'hello bob, ünïcødé 🎮';
    const envelope = await encryptDirectMessage(alice.secretKey, bobPub, text);
    expect(await decryptDirectMessage(bob.secretKey, alicePub, envelope)).toBe(text);
    expect(await decryptDirectMessage(alice.secretKey, bobPub, envelope)).toBe(text);
  });

  it('has the nonce-tag-ciphertext layout and uses a fresh nonce each time', async () => {
    const text = 'same text';
    const a = await encryptDirectMessage(alice.secretKey, bobPub, text);
    const b = await encryptDirectMessage(alice.secretKey, bobPub, text);
    expect(a).not.toBe(b);
    const n = new TextEncoder().encode(text).length;
    expect(a).toHaveLength(4 * Math.ceil((40 + n) / 3));
    expect(await encryptDirectMessage(alice.secretKey, bobPub, '')).toHaveLength(56);

    const bytes = base64ToBytes(a);
    const opened = nacl.box.open(bytes.subarray(24), bytes.subarray(0, 24), alice.publicKey, bob.secretKey);
    expect(new TextDecoder().decode(opened!)).toBe(text);
  });

  it('opens an envelope sealed independently with the box construction', async () => {
    const nonce = Uint8Array.from({ length: 24 }, (_, i) => i * 3);
    const box = nacl.box(new TextEncoder().encode('from elsewhere'), nonce, alice.publicKey, bob.secretKey);
    const envelope = bytesToBase64(new Uint8Array([...nonce, ...box]));
    expect(await decryptDirectMessage(alice.secretKey, bobPub, envelope)).toBe('from elsewhere');
  });

  it('turns malformed UTF-8 into replacement characters', async () => {
    const nonce = new Uint8Array(24).fill(9);
    const box = nacl.box(Uint8Array.of(0x61, 0xff, 0x62, 0xc3), nonce, bob.publicKey, alice.secretKey);
    const envelope = bytesToBase64(new Uint8Array([...nonce, ...box]));
    expect(await decryptDirectMessage(bob.secretKey, alicePub, envelope)).toBe('a\uFFFDb\uFFFD');
  });

  it('tells a too-short envelope from one that cannot be opened', async () => {
    await expect(decryptDirectMessage(bob.secretKey, alicePub, bytesToBase64(new Uint8Array(23)))).rejects.toThrow(
      'Malformed DM envelope',
    );
    await expect(decryptDirectMessage(bob.secretKey, alicePub, '')).rejects.toThrow('Malformed DM envelope');
    for (const length of [24, 30, 39, 40]) {
      await expect(
        decryptDirectMessage(bob.secretKey, alicePub, bytesToBase64(new Uint8Array(length))),
      ).rejects.toThrow('Failed to decrypt message');
    }
  });

  it('refuses an envelope with any byte changed or the wrong peer key', async () => {
    const envelope = base64ToBytes(await encryptDirectMessage(alice.secretKey, bobPub, 'tamper me'));
    for (const index of [0, 23, 24, 39, 40, envelope.length - 1]) {
      const changed = new Uint8Array(envelope);
      changed[index] ^= 0x80;
      await expect(decryptDirectMessage(bob.secretKey, alicePub, bytesToBase64(changed))).rejects.toThrow(
        'Failed to decrypt message',
      );
    }
    const stranger = bytesToBase64(nacl.box.keyPair().publicKey);
    await expect(decryptDirectMessage(bob.secretKey, stranger, bytesToBase64(envelope))).rejects.toThrow(
      'Failed to decrypt message',
    );
  });

  it('keeps box keys per secret and per peer, and stays right past its bound', async () => {
    const peers = Array.from({ length: 300 }, () => nacl.box.keyPair());
    const envelopes = await Promise.all(
      peers.map((peer, i) => encryptDirectMessage(peer.secretKey, alicePub, `to alice #${i}`)),
    );
    // Twice over: the second pass meets evicted and cached peers alike.
    for (let pass = 0; pass < 2; pass++) {
      for (const [i, peer] of peers.entries()) {
        expect(await decryptDirectMessage(alice.secretKey, bytesToBase64(peer.publicKey), envelopes[i])).toBe(
          `to alice #${i}`,
        );
      }
    }
    expect(sharedBoxKey(alice.secretKey, bobPub)).toEqual(nacl.box.before(bob.publicKey, alice.secretKey));
    // Another identity talking to the same peer never gets Alice's key.
    const carol = nacl.box.keyPair();
    expect(sharedBoxKey(carol.secretKey, bobPub)).toEqual(nacl.box.before(bob.publicKey, carol.secretKey));
    expect(sharedBoxKey(carol.secretKey, bobPub)).not.toEqual(sharedBoxKey(alice.secretKey, bobPub));
  });

  it('refuses to seal or open without key bytes outside the desktop', async () => {
    await expect(encryptDirectMessage(undefined, bobPub, 'x')).rejects.toThrow('No encryption key available');
    await expect(decryptDirectMessage(undefined, bobPub, 'AAAA')).rejects.toThrow('No encryption key available');
  });
});

describe('safety number', () => {
  function independent(a: Uint8Array, b: Uint8Array): string {
    const [first, second] = Buffer.compare(Buffer.from(a), Buffer.from(b)) <= 0 ? [a, b] : [b, a];
    const digest = createHash('sha256').update(first).update(second).digest();
    return [0, 4, 8, 12, 16]
      .map((offset) => String(digest.readUInt32BE(offset) % 100_000).padStart(5, '0'))
      .join(' ');
  }

  it('formats a digest as five zero-padded groups', () => {
    const digest = new Uint8Array(32);
    digest.set([0xf8, 0x18, 0xaf, 0xd3], 0);
    digest.set([0x00, 0x00, 0x00, 0x2a], 4);
    digest.set([0x00, 0x01, 0x86, 0xa0], 8); // exactly 100,000
    digest.set([0xff, 0xff, 0xff, 0xff], 12); // 4,294,967,295
    digest.set([0x00, 0x00, 0x27, 0x0f], 16); // 9,999
    const number = safetyNumberFromDigest(digest);
    expect(number).toBe('67443 00042 00000 67295 09999');
    expect(number).toHaveLength(29);
  });

  it('reads the groups from a digest that is a view into a larger buffer', () => {
    const backing = new Uint8Array(40);
    backing.set([0xf8, 0x18, 0xaf, 0xd3], 8);
    expect(safetyNumberFromDigest(backing.subarray(8)).slice(0, 5)).toBe('67443');
  });

  it('is the same from both sides and matches an independent computation', async () => {
    const random = seededRandom(20240506);
    for (let round = 0; round < 200; round++) {
      const a = random(32);
      // Every fourth pair shares a prefix so the order is decided further in.
      const b = round % 4 === 0 ? new Uint8Array([...a.subarray(0, round % 32), ...random(32 - (round % 32))]) : random(32);
      const aText = bytesToBase64(a);
      const bText = bytesToBase64(b);
      const forward = await computeSafetyNumber(aText, bText);
      expect(await computeSafetyNumber(bText, aText)).toBe(forward);
      expect(forward).toBe(independent(a, b));
      expect(forward).toMatch(/^\d{5}( \d{5}){4}$/);
    }
  });

  it('gives the same number for a key compared with itself', async () => {
    const key = bytesToBase64(nacl.box.keyPair().publicKey);
    const bytes = base64ToBytes(key);
    expect(await computeSafetyNumber(key, key)).toBe(independent(bytes, bytes));
  });

  it('keeps leading zeros of real key pairs', async () => {
    const random = seededRandom(7);
    let found = 0;
    for (let i = 0; i < 200 && found < 3; i++) {
      const a = nacl.box.keyPair.fromSecretKey(random(32)).publicKey;
      const b = nacl.box.keyPair.fromSecretKey(random(32)).publicKey;
      const number = await computeSafetyNumber(bytesToBase64(a), bytesToBase64(b));
      expect(number).toHaveLength(29);
      if (/(^| )0/.test(number)) {
        found++;
        expect(number).toBe(independent(a, b));
      }
    }
    expect(found).toBe(3);
  });
});

describe('on the desktop', () => {
  type Module = typeof import('./identityCrypto');
  let mod: Module;
  let invoke: ReturnType<typeof vi.fn<(command: string, args?: unknown) => Promise<unknown>>>;

  beforeEach(async () => {
    invoke = vi.fn<(command: string, args?: unknown) => Promise<unknown>>();
    window.__VOSTRAL__ = { invoke, windowLabel: 'main' };
    vi.resetModules();
    mod = await import('./identityCrypto');
  });

  afterEach(() => {
    delete window.__VOSTRAL__;
    vi.resetModules();
  });

  const ts = '2024-05-06T07:08:09.123Z';
  const signers: [string, (m: Module) => Promise<string>, string][] = [
    ['login challenge', (m) => m.signChallengeText(undefined, 'nonce-1'), 'nonce-1'],
    ['server join', (m) => m.signJoinRequest(undefined, 'PUBKEY', ts), `join:PUBKEY:${ts}`],
    ['channel message', (m) => m.signChannelMessage(undefined, 'a:b', 'room', ts), `room:${ts}:a:b`],
    ['direct message', (m) => m.signDirectMessage(null, 'ENV', 'FRIEND', ts), `dm:FRIEND:${ts}:ENV`],
  ];

  it.each(signers)('has the host sign the %s text', async (_name, sign, text) => {
    invoke.mockResolvedValue('S'.repeat(86));
    expect(await sign(mod)).toBe('S'.repeat(86));
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('sign_payload', { payload: text });
  });

  it.each(signers)('passes the host rejection of the %s on unchanged', async (_name, sign) => {
    invoke.mockRejectedValue('signing key not loaded');
    await expect(sign(mod)).rejects.toBe('signing key not loaded');
  });

  it('has the host seal and open direct messages', async () => {
    invoke.mockResolvedValueOnce('ENVELOPE');
    expect(await mod.encryptDirectMessage(undefined, 'RECIPIENT=', 'hi')).toBe('ENVELOPE');
    expect(invoke).toHaveBeenLastCalledWith('encrypt_dm', { recipientPublicKeyB64: 'RECIPIENT=', plaintext: 'hi' });

    invoke.mockResolvedValueOnce('hi back');
    expect(await mod.decryptDirectMessage(undefined, 'PEER=', 'ENVELOPE2')).toBe('hi back');
    expect(invoke).toHaveBeenLastCalledWith('decrypt_dm', { senderPublicKeyB64: 'PEER=', envelopeB64: 'ENVELOPE2' });
  });

  it('passes the host rejections of sealing and opening on unchanged', async () => {
    invoke.mockRejectedValue('encryption key not loaded');
    await expect(mod.encryptDirectMessage(undefined, 'R=', 'x')).rejects.toBe('encryption key not loaded');
    await expect(mod.decryptDirectMessage(undefined, 'P=', 'E')).rejects.toBe('encryption key not loaded');
  });

  it('uses the page keys while the page still holds them', async () => {
    const { identity } = await mod.createIdentity('uma', null, PASS);
    const signature = await mod.signChallengeText(identity.privateKeyBytes, 'local');
    expect(nodeVerifies(identity.publicKey, 'local', signature)).toBe(true);
    const friend = nacl.box.keyPair();
    const envelope = await mod.encryptDirectMessage(identity.encryptionPrivateKeyBytes, bytesToBase64(friend.publicKey), 'x');
    expect(await mod.decryptDirectMessage(identity.encryptionPrivateKeyBytes, bytesToBase64(friend.publicKey), envelope)).toBe('x');
    expect(invoke).not.toHaveBeenCalled();
  });

  it('exports with the keys from the credential entry when the page no longer holds them', async () => {
    const { identity } = await mod.createIdentity('victor', null, PASS);
    invoke.mockImplementation(async (command, args) => {
      expect(command).toBe('keychain_get');
      expect(args).toEqual({ account: 'identity' });
      return JSON.stringify({
        privateKeyB64: bytesToBase64(identity.privateKeyBytes!),
        publicKey: identity.publicKey,
        encryptionPublicKey: identity.encryptionPublicKey,
        encryptionPrivateKeyB64: bytesToBase64(identity.encryptionPrivateKeyBytes!),
        sessionTokens: {},
      });
    });
    const stripped: Identity = { ...identity, servers };
    delete stripped.privateKeyBytes;
    delete stripped.encryptionPrivateKeyBytes;
    const file = await mod.exportIdentityFile(stripped, 'export pass');
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(await mod.unlockIdentityFile(file, 'export pass')).toEqual({ ...identity, servers });
  });

  it('fills only the missing key from the store and refuses when one is still missing', async () => {
    const { identity } = await mod.createIdentity('wendy', null, PASS);
    const onlySigning: Identity = { ...identity, encryptionPrivateKeyBytes: undefined };
    const loadKeys = vi.fn(async () => ({ encryption: identity.encryptionPrivateKeyBytes }));
    const file = await mod.exportIdentityFile(onlySigning, PASS, loadKeys);
    expect(loadKeys).toHaveBeenCalledTimes(1);
    expect((await mod.unlockIdentityFile(file, PASS)).encryptionPrivateKeyBytes).toEqual(
      identity.encryptionPrivateKeyBytes,
    );

    await expect(mod.exportIdentityFile(onlySigning, PASS, async () => ({}))).rejects.toThrow(
      'Identity export is not available in this context',
    );
    invoke.mockResolvedValue(null);
    await expect(mod.exportIdentityFile({ ...identity, privateKeyBytes: undefined }, PASS)).rejects.toThrow(
      'Identity export is not available in this context',
    );
    expect(invoke).toHaveBeenCalledWith('keychain_get', { account: 'identity' });
  });
});
