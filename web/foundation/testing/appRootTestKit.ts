// What the AppRoot tests put around the root: the identity context with spied actions, and the
// host, sockets, window and server the root talks to.
import { vi, type Mock } from 'vitest';
import type { IdentityContextValue } from '../identity/IdentityGate';
import { resetSocketRegistryForTests } from '../session/socketRegistry';
import type { Identity, ServerEntry } from '../model';
import { setWindowWidth } from './railTestKit';
import { fakeServer, resetStore } from './rootTestKit';
import { installFakeSockets } from './sessionTestKit';

/** The identity "ME" on `servers`, as the identity context hands it out; every action is a spy. */
export function testIdentityContext(servers: ServerEntry[]) {
  const identity: Identity = {
    publicKey: 'ME',
    username: 'me',
    pfp: null,
    encryptionPublicKey: 'ENC',
    servers,
    sessionTokens: {},
    favGifs: [],
  };
  return {
    identity,
    servers,
    addServer: vi.fn(),
    updateServer: vi.fn(),
    deleteServer: vi.fn(),
    reorderServers: vi.fn(),
    changeProfile: vi.fn(),
  } as unknown as IdentityContextValue & Record<'addServer' | 'updateServer' | 'deleteServer', ReturnType<typeof vi.fn>>;
}

/**
 * An empty store and storage, open sockets for the servers in `tokens`, a desktop-wide window, the
 * automation-enabled host bridge, and `server` behind both the signed-in and the plain fetch.
 */
export function prepareRoot(tokens: Record<string, string>, server: ReturnType<typeof fakeServer>, authedFetch: Mock): void {
  resetStore();
  localStorage.clear();
  installFakeSockets(tokens);
  setWindowWidth(1024);
  authedFetch.mockImplementation(server.authedFetch);
  vi.stubGlobal('fetch', server.plainFetch);
  window.__VOSTRAL__ = { invoke: async () => null, windowLabel: 'main', automation: true };
}

/** Undoes prepareRoot. */
export function tearDownRoot(): void {
  resetSocketRegistryForTests();
  vi.unstubAllGlobals();
  delete window.__VOSTRAL__;
}
