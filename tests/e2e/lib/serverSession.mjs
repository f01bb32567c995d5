// The set-up most suites share: a test chat server seeded with the suite's members, and the
// program started with an identity that has that server saved and open.

import { startChatServer } from './chatServer.mjs';
import { clearCredential } from './identityFixtures.mjs';
import { startWithIdentity, stopApp } from './profiles.mjs';

/**
 * Starts a test chat server with `server` options, hands `seed` to its /seed, runs `prepare`
 * with it (further control requests before the program starts), then starts the program with
 * `keys` and the server saved as "Main" and active: { server, app }. A failed start stops
 * the server it had started.
 */
export async function startServerSession(keys, { server: serverOptions = {}, seed, prepare } = {}) {
  const server = await startChatServer(serverOptions);
  try {
    if (seed) await server.seed(seed);
    if (prepare) await prepare(server);
    const app = await startWithIdentity(keys, {
      servers: [{ id: 'main', name: 'Main', url: server.url }],
      activeServerUrl: server.url,
    });
    return { server, app };
  } catch (error) {
    await server.stop();
    throw error;
  }
}

/** Stops what `startServerSession` started (either may be missing) and clears the credential entry. */
export async function stopServerSession({ server, app }) {
  if (app) await stopApp(app);
  if (server) await server.stop();
  clearCredential('identity');
}
