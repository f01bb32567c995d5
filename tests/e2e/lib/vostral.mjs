// Starts the real desktop program for a test and, when asked, attaches WebKitWebDriver to it.
//
// The program is started by the test itself (not by the driver) so that the test sees its exit
// code and output; the driver attaches through the inspector address the program is given.

import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

import { freePort, request, Session, waitFor } from './webdriver.mjs';

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

export const BINARY = process.env.VOSTRAL_BINARY ?? resolve(repoRoot, 'build/host/shell/vostral');

export function requireBinary() {
  if (!existsSync(BINARY)) throw new Error(`the program is not built: ${BINARY} (run scripts/build.sh)`);
  return BINARY;
}

/** A running program. */
export class Program {
  constructor(child) {
    this.child = child;
    this.output = '';
    this.exited = new Promise((resolveExit) => {
      child.once('exit', (code, signal) => resolveExit({ code, signal }));
    });
    for (const stream of [child.stdout, child.stderr]) {
      stream.setEncoding('utf8');
      stream.on('data', (chunk) => {
        this.output += chunk;
      });
    }
    this.killOnExit = () => child.kill('SIGKILL');
    process.on('exit', this.killOnExit);
  }

  /** Waits for the exit; kills the program when it has not ended within `timeoutMs`. */
  async waitForExit(timeoutMs = 10_000) {
    const timedOut = Symbol('timeout');
    const result = await Promise.race([this.exited, sleep(timeoutMs).then(() => timedOut)]);
    if (result === timedOut) {
      this.child.kill('SIGKILL');
      await this.exited;
      throw new Error(`the program did not exit within ${timeoutMs} ms`);
    }
    process.off('exit', this.killOnExit);
    return result;
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGTERM');
    await this.exited;
    process.off('exit', this.killOnExit);
  }
}

/**
 * Starts the program. With `automation`, it gets the "--automation" flag and an inspector
 * address, and a WebDriver session is attached: { program, session, driver, inspectorPort }.
 */
export async function launch({ automation = true, args = [], env = {}, binary = BINARY } = {}) {
  if (binary === BINARY) requireBinary();
  const inspectorPort = await freePort();
  const programArgs = automation ? ['--automation', ...args] : args;
  const child = spawn(binary, programArgs, {
    env: { ...process.env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const program = new Program(child);
  if (!automation) return { program, inspectorPort };
  try {
    const driver = await attachDriver(inspectorPort);
    return { program, driver, session: driver.session, inspectorPort };
  } catch (error) {
    await program.stop();
    throw new Error(`${error.message}\nprogram output:\n${program.output}`);
  }
}

/** A WebKitWebDriver attached to a running program, with one session. */
export async function attachDriver(inspectorPort, { timeoutMs = 30_000 } = {}) {
  const port = await freePort();
  const child = spawn('WebKitWebDriver', [`--port=${port}`, `--target=127.0.0.1:${inspectorPort}`], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const driverProgram = new Program(child);
  const url = `http://127.0.0.1:${port}`;
  const driver = {
    url,
    program: driverProgram,
    session: null,
    sessions: new Set(),
    async stop() {
      if (this.session && !this.session.deleted) await this.session.deleteSession().catch(() => {});
      await driverProgram.stop();
    },
  };
  try {
    await waitFor(async () => (await request(url, 'GET', '/status', undefined, { timeoutMs: 2_000 }))?.ready, {
      timeoutMs,
      what: 'WebKitWebDriver',
    });
    // The program's inspector server comes up a moment after start; retry until it answers.
    const value = await waitFor(
      () => request(url, 'POST', '/session', { capabilities: { alwaysMatch: {} } }, { timeoutMs: 20_000 }),
      { timeoutMs, intervalMs: 100, what: 'a WebDriver session' },
    );
    driver.session = new Session(driver, value.sessionId, value.capabilities ?? {});
    return driver;
  } catch (error) {
    await driverProgram.stop();
    throw new Error(`${error.message}\ndriver output:\n${driverProgram.output}`);
  }
}

/** Calls a host or framework command from the current page: ['ok', value] or ['err', text]. */
export function invoke(session, command, args) {
  return session.executeAsyncScript(
    `const [command, args, done] = arguments;
     window.__VOSTRAL__.invoke(command, args).then((v) => done(['ok', v]), (e) => done(['err', e]));`,
    [command, args ?? {}],
  );
}

/** Calls several commands in one round trip, in order: an array of ['ok', v] / ['err', text]. */
export function invokeAll(session, calls) {
  return session.executeAsyncScript(
    `const [calls, done] = arguments;
     (async () => {
       const out = [];
       for (const [command, args] of calls) {
         try { out.push(['ok', await window.__VOSTRAL__.invoke(command, args ?? {})]); }
         catch (e) { out.push(['err', e]); }
       }
       return out;
     })().then(done, (e) => done([['err', String(e)]]));`,
    [calls],
  );
}

/** Switches the session to the window whose page reports `label`; answers its handle. */
export async function switchToLabel(session, label, { timeoutMs = 30_000 } = {}) {
  return waitFor(
    async () => {
      for (const handle of await session.getWindowHandles()) {
        await session.switchToWindow(handle);
        const found = await session.executeScript('return window.__VOSTRAL__ ? window.__VOSTRAL__.windowLabel : null;');
        if (found === label) return handle;
      }
      return null;
    },
    { timeoutMs, what: `the window "${label}"` },
  );
}

/**
 * Switches to the main window and waits for the splash hand-over to show it. Right after start
 * the splash is still open; a script sent to it while it closes can leave the driver waiting for
 * an answer that never comes, so the splash is waited out (its handle goes away) when it is the
 * only other window.
 */
export async function mainShown(session) {
  await waitFor(async () => (await session.getWindowHandles()).length === 1, {
    timeoutMs: 30_000,
    what: 'the splash window to close',
  }).catch(() => {
    // More windows than main (a Log Browser): the label search below tells them apart.
  });
  await switchToLabel(session, 'main');
  await waitFor(() => session.executeScript("return document.visibilityState === 'visible';"), {
    timeoutMs: 20_000,
    what: 'the main window to be shown',
  });
}

/** Lines the xdg-open stub of the headless session recorded. */
export function openedAddresses() {
  const log = process.env.VOSTRAL_XDG_OPEN_LOG ?? resolve(process.env.HOME ?? '/tmp', 'xdg-open.log');
  if (!existsSync(log)) return [];
  return readFileSync(log, 'utf8').split('\n').filter(Boolean);
}

/** A plain http server on loopback standing in for a remote site: { url, close() }. */
export async function remoteSite(pages) {
  const server = createServer((req, res) => {
    const body = pages[new URL(req.url, 'http://x').pathname];
    if (body === undefined) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(body);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((done) => server.close(done)),
  };
}

/** The first element matching `css` whose trimmed text is `text` (null when none). */
export function elementWithText(session, css, text) {
  return session.executeScript(
    `const [css, text] = arguments;
     return [...document.querySelectorAll(css)].find((e) => e.textContent.trim() === text) ?? null;`,
    [css, text],
  );
}

/** Waits for a button with that text and clicks it (a real user gesture). */
export async function clickButton(session, text, { timeoutMs = 10_000 } = {}) {
  const button = await waitFor(
    async () => {
      const found = await elementWithText(session, 'button', text);
      if (!found) return null;
      const disabled = await session.executeScript('return arguments[0].disabled;', [found]);
      return disabled ? null : found;
    },
    { timeoutMs, what: `an enabled button "${text}"` },
  );
  await session.click(button);
}

/**
 * Clicks the first element matching `css` whose trimmed text is `text`, once it is there and
 * enabled. A click that finds the element replaced or covered (a dialog still sliding in) is
 * tried again.
 */
export async function clickText(session, css, text) {
  await waitFor(
    async () => {
      const element = await elementWithText(session, css, text);
      if (!element || (await session.executeScript('return arguments[0].disabled === true;', [element]))) return false;
      try {
        await session.click(element);
        return true;
      } catch (error) {
        if (/stale element|click intercepted/.test(String(error.message))) return false;
        throw error;
      }
    },
    { timeoutMs: 15_000, what: `"${text}"` },
  );
}

/** Opens the server's header menu (unless it is open) and picks `item`. */
export async function serverHeaderMenu(session, item) {
  await waitFor(
    async () => {
      const open = await session.executeScript(`return !!document.querySelector('[role="menu"]');`);
      if (!open) {
        const header = await session.findElements('[data-server-header]');
        if (!header[0]) return false;
        await session.click(header[0]);
      }
      const entry = await elementWithText(session, '[role="menu"] [role="menuitem"]', item);
      if (!entry) return false;
      await session.click(entry);
      return true;
    },
    { timeoutMs: 20_000, what: `"${item}" in the server header menu` },
  );
}

/** Waits for an input matching `css`, then types `text` into it. */
export async function typeInto(session, css, text, { timeoutMs = 10_000 } = {}) {
  const input = await waitFor(() => session.findElements(css).then((found) => found[0] ?? null), {
    timeoutMs,
    what: `an input ${css}`,
  });
  await session.sendKeys(input, text);
}

/** Waits until the page's visible text contains `text`; answers the whole text. */
export function waitForText(session, text, { timeoutMs = 10_000 } = {}) {
  return waitFor(
    async () => {
      const body = await session.executeScript('return document.body ? document.body.innerText : "";');
      return body.includes(text) ? body : null;
    },
    { timeoutMs, what: `the text "${text}"` },
  );
}

/** Waits until the page's test hooks are installed (a program started with --automation). */
export function hooksReady(session) {
  return waitFor(() => session.executeScript('return !!window.__VOSTRAL_TEST__;'), {
    timeoutMs: 15_000,
    what: 'the page test hooks',
  });
}

/**
 * Runs an async function body in the page with `T` = the test hooks and `args` = the given
 * values; answers ['ok', value] or ['err', text].
 */
export function inPage(session, body, args = []) {
  return session.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const T = window.__VOSTRAL_TEST__;
     (async () => { ${body} })().then(
       (v) => done(['ok', v === undefined ? null : v]),
       (e) => done(['err', typeof e === 'string' ? e : String((e && e.message) || e)]));`,
    args,
  );
}

/**
 * The program started (with automation) for a whole suite: launched and shown before its first
 * test, stopped after its last. Answers an object that holds { program, driver, session } once
 * the suite runs; `hooks` also waits for the page's test hooks.
 */
export function programForSuite({ hooks = false } = {}) {
  const app = {};
  before(async () => {
    Object.assign(app, await launch());
    await mainShown(app.session);
    if (hooks) await hooksReady(app.session);
  });
  after(async () => {
    await app.driver?.stop();
    await app.program?.stop();
  });
  return app;
}
