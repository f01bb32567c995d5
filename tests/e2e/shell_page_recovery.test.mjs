// When the web process behind a window dies, whatever the cause, the window loads its page again
// and the program's output says so; the reloaded page answers and reaches the host as before.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';

import { processTree } from './lib/processMemory.mjs';
import { attachDriver, hooksReady, invoke, launch, mainShown } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

/** The program's web processes (WebKit names them "WebKitWebProces", cut to 15 characters). */
function webProcesses(pid) {
  return processTree(pid).filter((each) => {
    try {
      return readFileSync(`/proc/${each}/comm`, 'utf8').trim().startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
}

describe('a window whose web process dies', () => {
  let app;
  let driver;

  before(async () => {
    app = await launch();
    driver = app.driver;
    await mainShown(app.session);
    await hooksReady(app.session);
  });

  after(async () => {
    await driver?.stop();
    await app?.program.stop();
  });

  it('loads its page again, says so, and works', async () => {
    const { program } = app;
    const version = await invoke(app.session, 'plugin:app|version');
    assert.equal(version[0], 'ok', String(version[1]));
    const victims = webProcesses(program.child.pid);
    assert.ok(victims.length > 0, 'the program has a web process');
    for (const pid of victims) process.kill(pid, 'SIGKILL');

    await waitFor(() => program.output.includes('[shell] the page of the window "main" crashed; loading it again'), {
      timeoutMs: 20_000,
      what: 'the reload in the output',
    });
    // The automation session ended with the page; a new one drives the reloaded page.
    await driver.stop();
    driver = await attachDriver(app.inspectorPort);
    const { session } = driver;
    await mainShown(session);
    await hooksReady(session);
    assert.deepEqual(await invoke(session, 'plugin:app|version'), version, 'the reloaded page reaches the host');
    assert.equal(program.child.exitCode, null, 'the program runs on');
  });
});
