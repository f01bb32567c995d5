// Installs the in-memory database host for the tests of this folder. The host bridge decides
// once, when it loads, whether it runs inside the desktop program, so test files import this
// module before anything that imports the bridge.

import { FakeLocalDbHost } from './fakeLocalDbHost';
import type { Identity } from '../store/types';

export const host = new FakeLocalDbHost();

window.__VOSTRAL__ = { invoke: host.invoke, windowLabel: 'main' };

// The bridge loads its command module on the first command; loading it here keeps that first
// command from taking longer than the few turns `settle` waits.
await import('../host/hostCore');

/** Lets pending promise chains (host commands, sends) run to their end. */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}

export const ME = 'PUBKEY';
export const SERVER = 'https://chat.example.com';
export const CHANNEL = 'general';

export function testIdentity(overrides: Partial<Identity> = {}): Identity {
  return {
    publicKey: ME,
    username: 'me',
    encryptionPublicKey: '',
    servers: [],
    sessionTokens: {},
    favGifs: [],
    ...overrides,
  };
}
