// Installs the in-memory database host for the localDb tests. The host bridge decides
// once, when it loads, whether it runs inside the desktop program, so test files import this
// module before anything that imports the bridge.

import { afterEach, beforeEach, vi } from 'vitest';
import { FakeLocalDbHost } from './fakeLocalDbHost';
import type { Identity } from '../model';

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

/** The fixed clock of the send and outbox tests. */
export const NOW = Date.parse('2024-05-01T10:00:00.000Z');

/**
 * Gives each test of the send and outbox tests an empty database, outbox, message cache and
 * client holding a token for SERVER, with the clock fixed at NOW.
 */
export function useSendingTestState(): void {
  beforeEach(async () => {
    // Loaded here rather than above: they load the host bridge, which must come after the fake
    // host is installed, and a test file may mock some of them.
    const [{ resetLocalDbForTests }, { resetOutboxForTests }, { resetApiClientForTests }, { installClient }, { useAppStore }] =
      await Promise.all([
        import('../localDb/localDb'),
        import('../localDb/outbox'),
        import('../session/apiClient'),
        import('./sessionTestKit'),
        import('../store/appStore'),
      ]);
    host.reset();
    resetLocalDbForTests();
    resetOutboxForTests();
    resetApiClientForTests();
    installClient({ [SERVER]: 'tok' });
    useAppStore.setState({ messageCache: {} });
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(NOW);
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });
}
