// Starting the program with an identity made by the test: the credential entry and
// identity-meta.json are written through the program's own commands in a first run, then the
// program starts again and loads them like any start-up.

import { clearCredential, freshProfile, secretText } from './identityFixtures.mjs';
import { hooksReady, invoke, launch, mainShown } from './vostral.mjs';
import { waitFor } from './webdriver.mjs';

/** Stops a program started with `launch`, driver first. */
export async function stopApp(app) {
  await app.driver.stop().catch(() => {});
  await app.program.stop();
}

/**
 * Writes an identity with `keys` (and optionally saved servers and the active server) into a
 * fresh profile, replacing the session's credential entry; answers the profile.
 */
export async function seedIdentity(keys, { profile = freshProfile(), username = 'Robin', servers = [], activeServerUrl } = {}) {
  clearCredential('identity');
  const app = await launch({ env: profile.env });
  try {
    await mainShown(app.session);
    await invoke(app.session, 'keychain_set', { account: 'identity', password: secretText(keys) });
    await invoke(app.session, 'identity_meta_set', {
      meta: JSON.stringify({ username, pfp: null, servers, favGifs: [] }),
    });
    if (activeServerUrl) {
      await app.session.executeScript(`localStorage.setItem('active-server-url', arguments[0]);`, [activeServerUrl]);
    }
  } finally {
    await stopApp(app);
  }
  return profile;
}

/** Starts the program on a profile and waits until its identity is loaded. */
export async function startProgram(profile) {
  const app = await launch({ env: profile.env });
  try {
    await mainShown(app.session);
    await hooksReady(app.session);
    await waitFor(() => app.session.executeScript('return !!window.__VOSTRAL_TEST__.identity();'), {
      timeoutMs: 20_000,
      what: 'the identity to be loaded',
    });
  } catch (error) {
    await stopApp(app);
    throw error;
  }
  return { ...app, profile };
}

/** `seedIdentity` then `startProgram`. */
export async function startWithIdentity(keys, options = {}) {
  return startProgram(await seedIdentity(keys, options));
}

/** Empties a text input the way typing would (React sees the change). */
export function clearInput(session, css) {
  return session.executeScript(
    `const input = document.querySelector(arguments[0]);
     const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     setter.call(input, '');
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    [css],
  );
}
