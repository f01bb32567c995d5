// A small populated server for trying the client by hand: channels in groups, a few members with
// presence, an open join policy. The demo people's keys are derived from their names, so they are
// the same on every start (their private keys are only ever used by the server itself).

import { createHash, createPrivateKey, createPublicKey, type KeyObject } from 'node:crypto';

import type { ServerContext } from './context.ts';
import { applySeed } from './seed.ts';

// DER prefixes of PKCS#8 private keys that hold a bare 32-byte seed.
const ED25519_PKCS8_PREFIX = Buffer.from('302e020100300506032b657004220420', 'hex');
const X25519_PKCS8_PREFIX = Buffer.from('302e020100300506032b656e04220420', 'hex');

export interface DemoIdentity {
  username: string;
  publicKey: string;
  signingKey: KeyObject;
  encryptionPublicKey: string;
}

export function demoIdentity(username: string): DemoIdentity {
  const seed = (purpose: string) => createHash('sha256').update(`demo ${purpose} ${username}`).digest();
  const signingKey = createPrivateKey({
    key: Buffer.concat([ED25519_PKCS8_PREFIX, seed('signing')]),
    format: 'der',
    type: 'pkcs8',
  });
  const encryptionKey = createPrivateKey({
    key: Buffer.concat([X25519_PKCS8_PREFIX, seed('encryption')]),
    format: 'der',
    type: 'pkcs8',
  });
  const rawX = (key: KeyObject) => Buffer.from(createPublicKey(key).export({ format: 'jwk' }).x!, 'base64url');
  return {
    username,
    publicKey: rawX(signingKey).toString('base64url'),
    signingKey,
    encryptionPublicKey: rawX(encryptionKey).toString('base64'),
  };
}

export const DEMO_PEOPLE = {
  owner: 'Ada',
  admin: 'Grace',
  members: ['Linus', 'Margaret', 'Alan'],
} as const;

export function seedDemo(server: ServerContext): void {
  const ada = demoIdentity(DEMO_PEOPLE.owner);
  const grace = demoIdentity(DEMO_PEOPLE.admin);
  const others = DEMO_PEOPLE.members.map(demoIdentity);
  const person = (id: DemoIdentity) => ({
    publicKey: id.publicKey,
    username: id.username,
    encryptionPublicKey: id.encryptionPublicKey,
  });
  applySeed(server, {
    joinPolicy: 'open',
    ownerToken: null,
    members: [
      { ...person(ada), role: 'owner' },
      { ...person(grace), role: 'admin', nickname: 'Admiral' },
      ...others.map((id) => ({ ...person(id), role: 'member' })),
    ],
    groups: [
      { id: 'g-text', name: 'Text Channels', position: 0 },
      { id: 'g-projects', name: 'Projects', position: 1 },
      { id: 'g-voice', name: 'Voice Channels', position: 2 },
    ],
    channels: [
      { id: 'general', name: 'general', type: 'text', description: 'Say hello to everyone', groupId: 'g-text', position: 0 },
      { id: 'random', name: 'random', type: 'text', description: 'Anything goes', groupId: 'g-text', position: 1 },
      { id: 'announcements', name: 'announcements', type: 'text', groupId: 'g-text', position: 2 },
      { id: 'design', name: 'design', type: 'text', description: 'Sketches and mock-ups', groupId: 'g-projects', position: 0 },
      { id: 'code', name: 'code', type: 'text', description: 'Reviews and questions', groupId: 'g-projects', position: 1 },
      { id: 'lounge', name: 'Lounge', type: 'voice', groupId: 'g-voice', position: 0 },
      { id: 'gaming', name: 'Gaming', type: 'voice', groupId: 'g-voice', position: 1 },
    ],
    presence: {
      [ada.publicKey]: 'online',
      [grace.publicKey]: 'do_not_disturb',
      [others[0]!.publicKey]: 'away',
    },
    voiceState: {
      lounge: { participants: [grace.username], mutedIdentities: [], deafenedIdentities: [] },
    },
  });
}
