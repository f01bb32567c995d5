// Debian's Chromium under chromedriver for the voice tests, and the web client served without
// the host by Vite's development server (the voice harness page lives in web/voice/testing/).
//
//   const web = await startWebServer();
//   const browser = await startChromium({ audioFile: '/tmp/speech.wav' });
//   const page = await browser.open(`${web.url}/voice/testing/voice-harness.html`);
//   await page.executeAsyncScript('...');
//   await browser.stop(); await web.stop();

import { spawn } from 'node:child_process';
import { dirname, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { freePort, request, Session, startDriver } from '../../e2e/lib/webdriver.mjs';

const repoDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const webDir = resolve(repoDir, 'web');

/** Vite's development server for web/ on a free loopback port. */
export async function startWebServer({ startTimeoutMs = 60_000 } = {}) {
  const port = await freePort();
  const child = spawn(
    process.execPath,
    [resolve(webDir, 'node_modules/vite/bin/vite.js'), '--host', '127.0.0.1', '--port', String(port), '--strictPort'],
    { cwd: webDir, stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, BROWSER: 'none' } },
  );
  let output = '';
  child.stdout.setEncoding('utf8').on('data', (c) => (output += c));
  child.stderr.setEncoding('utf8').on('data', (c) => (output += c));
  const killOnExit = () => child.kill('SIGKILL');
  process.on('exit', killOnExit);
  const url = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + startTimeoutMs;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`the web server ended at start\n${output}`);
    const up = await fetch(`${url}/voice/testing/voice-harness.html`).then((r) => r.ok, () => false);
    if (up) break;
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`the web server did not answer within ${startTimeoutMs} ms\n${output}`);
    }
    await sleep(200);
  }
  return {
    url,
    output: () => output,
    async stop() {
      process.off('exit', killOnExit);
      if (child.exitCode === null) {
        const exited = new Promise((done) => child.once('exit', done));
        child.kill('SIGTERM');
        await exited;
      }
    },
  };
}

/**
 * Chromium with fake capture devices: the microphone plays `audioFile` (a WAV, looped) and
 * permission prompts are answered yes. `hostRules` maps names to addresses
 * (e.g. "MAP voice.example.test 127.0.0.1").
 * @param {{audioFile?: string, hostRules?: string, extraArgs?: string[]}} [options]
 */
export async function startChromium({ audioFile, hostRules, extraArgs = [] } = {}) {
  const driver = await startDriver({ binary: 'chromedriver' });
  const args = [
    '--headless=new',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-dev-shm-usage',
    '--no-first-run',
    '--use-fake-ui-for-media-stream',
    '--use-fake-device-for-media-stream',
    '--autoplay-policy=no-user-gesture-required',
    ...(audioFile ? [`--use-file-for-fake-audio-capture=${audioFile}`] : []),
    ...(hostRules ? [`--host-resolver-rules=${hostRules}`] : []),
    ...extraArgs,
  ];
  const pages = [];
  return {
    driver,
    /** A new browser window (its own profile and media devices) showing `url`. */
    async open(url) {
      const value = await request(driver.url, 'POST', '/session', {
        capabilities: {
          alwaysMatch: {
            browserName: 'chrome',
            'goog:chromeOptions': { binary: '/usr/bin/chromium', args },
            'goog:loggingPrefs': { browser: 'ALL' },
          },
        },
      });
      const session = new Session(driver, value.sessionId, value.capabilities ?? {});
      driver.sessions.add(session);
      await session.setTimeouts({ script: 60_000 });
      await session.navigateTo(url);
      pages.push(session);
      return session;
    },
    async stop() {
      await driver.stop();
    },
  };
}

/** Runs an async function body in the page with `h` = window.__voiceHarness; answers its value. */
export function harness(page, body, ...args) {
  return page.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (async (h, ...args) => { ${body} })(window.__voiceHarness, ...args).then(
       (value) => done({ ok: true, value: value === undefined ? null : value }),
       (error) => done({ ok: false, error: String(error && error.stack || error) }),
     );`,
    args,
  ).then((answer) => {
    if (!answer.ok) throw new Error(`in the page: ${answer.error}`);
    return answer.value;
  });
}
