// Direct messages as a second user writes and reads them: NaCl boxes between the two X25519
// keys and Ed25519 signatures over "dm:<recipient>:<timestamp>:<envelope>", made with
// tweetnacl and Node's crypto, independently of the program.

import { createPrivateKey, sign } from 'node:crypto';

import nacl from 'tweetnacl';

import { b64, fromB64, verifiesAs } from './identityFixtures.mjs';

/** The envelope of `text` from the holder of `senderSecret` to the owner of `recipientPublicKeyB64`. */
export function sealDm(senderSecret, recipientPublicKeyB64, text) {
  const nonce = nacl.randomBytes(nacl.box.nonceLength);
  const box = nacl.box(new TextEncoder().encode(text), nonce, fromB64(recipientPublicKeyB64), senderSecret);
  return b64(Buffer.concat([Buffer.from(nonce), Buffer.from(box)]));
}

/** The text of an envelope between the two, or null when it does not open. */
export function openDm(mySecret, peerPublicKeyB64, envelope) {
  const bytes = fromB64(envelope);
  const opened = nacl.box.open(bytes.subarray(24), bytes.subarray(0, 24), fromB64(peerPublicKeyB64), mySecret);
  return opened ? new TextDecoder().decode(opened) : null;
}

export function signDm(pkcs8, recipientId, timestamp, envelope) {
  const key = createPrivateKey({ key: Buffer.from(pkcs8), format: 'der', type: 'pkcs8' });
  return sign(null, Buffer.from(`dm:${recipientId}:${timestamp}:${envelope}`, 'utf8'), key).toString('base64url');
}

export function dmSignatureHolds(message) {
  return verifiesAs(message.senderId, `dm:${message.recipientId}:${message.timestamp}:${message.content}`, message.signature);
}

/**
 * The request body of a direct message from `peer` (a Peer) to the user with the given keys;
 * `envelope` replaces the sealed text (to send one the recipient cannot open).
 */
export function dmRequest(peer, recipient, text, { envelope, timestamp = new Date().toISOString() } = {}) {
  const content = envelope ?? sealDm(peer.keys.encryptionSecret, recipient.encryptionPublicKey, text);
  return {
    senderId: peer.publicKey,
    recipientId: recipient.publicKey,
    signature: signDm(peer.keys.pkcs8, recipient.publicKey, timestamp, content),
    timestamp,
    content,
  };
}

/** Posts a direct message from the peer through the relay; answers the stored message. */
export async function sendDm(peer, url, recipient, text, options) {
  const answer = await peer.request(url, 'POST', '/relay/dm', dmRequest(peer, recipient, text, options));
  if (answer.status !== 200) throw new Error(`relay refused: ${answer.status} ${JSON.stringify(answer.body)}`);
  return answer.body;
}
