// A small W3C WebDriver client for WebKitWebDriver, over Node's global fetch.
//
//   const driver = await startDriver();
//   const session = await driver.newSession('/path/to/vostral', ['--automation']);
//   const title = await session.getTitle();
//   await session.deleteSession();
//   await driver.stop();
//
// Every error answer of the driver becomes a thrown WebDriverError carrying the WebDriver error
// code (e.g. "no such element") and the driver's message.

import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

/** The key under which W3C WebDriver carries an element reference. */
export const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

/** Capability key of WebKitGTK's browser options (binary and its arguments). */
export const BROWSER_OPTIONS_KEY = 'webkitgtk:browserOptions';

const DEFAULT_REQUEST_TIMEOUT_MS = 120_000;

export class WebDriverError extends Error {
  /**
   * @param {string} error WebDriver error code, e.g. "no such element"
   * @param {string} message the driver's message
   * @param {{status?: number, stacktrace?: string, data?: unknown, command?: string}} [details]
   */
  constructor(error, message, details = {}) {
    super(`${error}: ${message}${details.command ? ` (${details.command})` : ''}`);
    this.name = 'WebDriverError';
    this.error = error;
    this.driverMessage = message;
    this.status = details.status;
    this.stacktrace = details.stacktrace;
    this.data = details.data;
  }
}

/** Whether a TCP listener can take `port` on the loopback interface right now (0: any port). */
function listenOn(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.unref();
    server.on('error', () => resolve(null));
    server.listen(port, '127.0.0.1', () => {
      const taken = /** @type {import('node:net').AddressInfo} */ (server.address()).port;
      server.close(() => resolve(taken));
    });
  });
}

/** The first port of the range the kernel picks ports from by itself (Linux's default without the file). */
function firstEphemeralPort() {
  try {
    const [low] = readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/).map(Number);
    return Number.isInteger(low) ? low : 32768;
  } catch {
    return 32768;
  }
}

/**
 * A TCP port on the loopback interface that was free a moment ago. It is taken below the range
 * of ports that the kernel hands out by itself (to outgoing connections and listeners on port
 * 0): a port from that range can go to another process between this check and the program
 * binding it, and many programs start side by side in a test run. Ports below it are only ever
 * taken by number, and picking at random keeps two callers from choosing the same one.
 */
export async function freePort() {
  const low = 10_000;
  const high = firstEphemeralPort();
  for (let attempt = 0; high - low >= 1_000 && attempt < 100; attempt += 1) {
    const port = await listenOn(low + Math.floor(Math.random() * (high - low)));
    if (port !== null) return port;
  }
  const port = await listenOn(0);
  if (port === null) throw new Error('no free TCP port on 127.0.0.1');
  return port;
}

/**
 * The body of a "New Session" request that starts `binary` with `args` under automation.
 * @param {string} binary
 * @param {string[]} [args]
 * @param {Record<string, unknown>} [extraCapabilities] merged into alwaysMatch
 */
export function sessionRequest(binary, args = [], extraCapabilities = {}) {
  if (typeof binary !== 'string' || binary === '') {
    throw new TypeError('the browser binary must be a non-empty path');
  }
  if (!Array.isArray(args) || !args.every((a) => typeof a === 'string')) {
    throw new TypeError('the browser arguments must be an array of strings');
  }
  return {
    capabilities: {
      alwaysMatch: {
        ...extraCapabilities,
        [BROWSER_OPTIONS_KEY]: { binary, args: [...args] },
      },
    },
  };
}

/** An element reference as a script argument or command parameter. */
export function elementReference(element) {
  const id = typeof element === 'string' ? element : element?.[ELEMENT_KEY];
  if (typeof id !== 'string' || id === '') throw new TypeError('not a WebDriver element reference');
  return { [ELEMENT_KEY]: id };
}

/** The element id inside an element reference, or null for any other value. */
export function elementId(value) {
  return value && typeof value === 'object' && typeof value[ELEMENT_KEY] === 'string'
    ? value[ELEMENT_KEY]
    : null;
}

/**
 * One WebDriver request. Resolves with the answer's "value"; rejects with a WebDriverError.
 * @param {string} baseUrl e.g. "http://127.0.0.1:4444"
 * @param {'GET'|'POST'|'DELETE'} method
 * @param {string} path e.g. "/session"
 * @param {unknown} [body] sent as JSON for POST (an empty object when omitted)
 * @param {{timeoutMs?: number}} [options]
 */
export async function request(baseUrl, method, path, body, options = {}) {
  const command = `${method} ${path}`;
  const init = {
    method,
    headers: { 'Content-Type': 'application/json; charset=utf-8' },
    signal: AbortSignal.timeout(options.timeoutMs ?? DEFAULT_REQUEST_TIMEOUT_MS),
  };
  if (method === 'POST') init.body = JSON.stringify(body ?? {});
  let response;
  try {
    response = await fetch(baseUrl + path, init);
  } catch (cause) {
    const error = new WebDriverError('connection failed', String(cause?.message ?? cause), { command });
    error.cause = cause;
    throw error;
  }
  const text = await response.text();
  let parsed;
  try {
    parsed = text === '' ? {} : JSON.parse(text);
  } catch {
    throw new WebDriverError('invalid answer', `HTTP ${response.status}: ${text.slice(0, 500)}`, {
      status: response.status,
      command,
    });
  }
  const value = parsed?.value;
  if (!response.ok || (value && typeof value === 'object' && typeof value.error === 'string')) {
    throw new WebDriverError(value?.error ?? `HTTP ${response.status}`, value?.message ?? text, {
      status: response.status,
      stacktrace: value?.stacktrace,
      data: value?.data,
      command,
    });
  }
  return value === undefined ? null : value;
}

/** A running WebKitWebDriver process. Use startDriver() to make one. */
export class Driver {
  constructor(child, port, host) {
    this.process = child;
    this.port = port;
    this.host = host;
    this.url = `http://${host}:${port}`;
    /** The driver's standard output and error so far (also the browser's, which it inherits). */
    this.log = '';
    /** @type {Set<Session>} */
    this.sessions = new Set();
    this.exited = new Promise((resolve) => {
      child.once('exit', (code, signal) => resolve({ code, signal }));
    });
    this.exitCode = null;
    this.exited.then(({ code, signal }) => {
      this.exitCode = code ?? signal;
    });
    this.killOnExit = () => this.signal('SIGKILL');
    process.on('exit', this.killOnExit);
  }

  get running() {
    return this.exitCode === null;
  }

  /**
   * Sends a signal to the driver's whole process group: the driver and the programs it started
   * (which would otherwise outlive a driver that is stopped while a session is open).
   */
  signal(name) {
    try {
      process.kill(-this.process.pid, name);
    } catch {
      try {
        this.process.kill(name);
      } catch {
        // already gone
      }
    }
  }

  /** GET /status. */
  status() {
    return request(this.url, 'GET', '/status', undefined, { timeoutMs: 5_000 });
  }

  /**
   * Starts `binary` with `args` under automation and opens a session on it.
   * @param {string} binary absolute path of the program
   * @param {string[]} [args] its arguments (the program only allows automation with its flag)
   * @param {Record<string, unknown>} [extraCapabilities]
   */
  async newSession(binary, args = [], extraCapabilities = {}) {
    const value = await request(this.url, 'POST', '/session', sessionRequest(binary, args, extraCapabilities));
    const session = new Session(this, value.sessionId, value.capabilities ?? {});
    this.sessions.add(session);
    return session;
  }

  /**
   * Ends every session still open (errors ignored), then the driver process and whatever it
   * started that still runs.
   */
  async stop({ timeoutMs = 5_000 } = {}) {
    for (const session of [...this.sessions]) {
      await session.deleteSession().catch(() => {});
    }
    if (this.running) {
      this.signal('SIGTERM');
      const timedOut = Symbol('timeout');
      const result = await Promise.race([this.exited, sleep(timeoutMs).then(() => timedOut)]);
      if (result === timedOut) {
        this.signal('SIGKILL');
        await this.exited;
      }
    }
    // Programs the driver started may outlive it in its process group.
    this.signal('SIGKILL');
    process.off('exit', this.killOnExit);
  }
}

/**
 * Starts WebKitWebDriver on a free loopback port and waits until it reports ready.
 * @param {{binary?: string, port?: number, host?: string, env?: NodeJS.ProcessEnv,
 *          timeoutMs?: number, echo?: boolean}} [options]
 *   env is the environment of the driver and so of the program it starts; echo copies the
 *   driver's output to this process's standard error as it comes.
 */
export async function startDriver(options = {}) {
  const binary = options.binary ?? 'WebKitWebDriver';
  const host = options.host ?? '127.0.0.1';
  const port = options.port ?? (await freePort());
  const timeoutMs = options.timeoutMs ?? 15_000;
  // A process group of its own, so that stopping the driver also ends the program it started.
  const child = spawn(binary, [`--port=${port}`], {
    env: options.env ?? process.env,
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  const spawnError = new Promise((resolve) => child.once('error', resolve));
  const driver = new Driver(child, port, host);
  for (const stream of [child.stdout, child.stderr]) {
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => {
      driver.log += chunk;
      if (options.echo) process.stderr.write(chunk);
    });
  }

  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const failure = await Promise.race([spawnError, sleep(0).then(() => null)]);
    if (failure) {
      process.off('exit', driver.killOnExit);
      throw new Error(`cannot start ${binary}: ${failure.message}`);
    }
    if (!driver.running) {
      process.off('exit', driver.killOnExit);
      throw new Error(`${binary} exited (${driver.exitCode}) before it was ready:\n${driver.log}`);
    }
    try {
      const status = await driver.status();
      if (status?.ready) return driver;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) {
      await driver.stop();
      throw new Error(`${binary} was not ready within ${timeoutMs} ms:\n${driver.log}`);
    }
    await sleep(100);
  }
}

/** One WebDriver session: one automated run of the program. */
export class Session {
  constructor(driver, id, capabilities) {
    this.driver = driver;
    this.id = id;
    this.capabilities = capabilities;
    this.deleted = false;
  }

  /** A command of this session; `path` is relative to /session/{id}. */
  command(method, path, body, options) {
    return request(this.driver.url, method, `/session/${encodeURIComponent(this.id)}${path}`, body, options);
  }

  /**
   * Runs `script` as the body of a function in the current browsing context and answers its
   * return value. Element references in `args` and in the result are WebDriver references.
   */
  executeScript(script, args = []) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  /** Like executeScript; the script finishes by calling `arguments[arguments.length - 1](value)`. */
  executeAsyncScript(script, args = []) {
    return this.command('POST', '/execute/async', { script, args });
  }

  /** Sets the session's timeouts in milliseconds ({script, pageLoad, implicit}). */
  setTimeouts(timeouts) {
    return this.command('POST', '/timeouts', timeouts);
  }

  getTimeouts() {
    return this.command('GET', '/timeouts');
  }

  getWindowHandle() {
    return this.command('GET', '/window');
  }

  getWindowHandles() {
    return this.command('GET', '/window/handles');
  }

  switchToWindow(handle) {
    return this.command('POST', '/window', { handle });
  }

  /** Closes the current window; answers the handles still open. */
  closeWindow() {
    return this.command('DELETE', '/window');
  }

  getWindowRect() {
    return this.command('GET', '/window/rect');
  }

  getTitle() {
    return this.command('GET', '/title');
  }

  getUrl() {
    return this.command('GET', '/url');
  }

  navigateTo(url) {
    return this.command('POST', '/url', { url });
  }

  getPageSource() {
    return this.command('GET', '/source');
  }

  /** The first element matching a CSS selector, as an element reference. */
  findElement(css) {
    return this.command('POST', '/element', { using: 'css selector', value: css });
  }

  /** Every element matching a CSS selector (possibly none). */
  findElements(css) {
    return this.command('POST', '/elements', { using: 'css selector', value: css });
  }

  /** Clicks an element (a real user gesture for the page). */
  click(element) {
    return this.command('POST', `/element/${encodeURIComponent(elementReference(element)[ELEMENT_KEY])}/click`);
  }

  /**
   * Performs input actions (the WebDriver "actions" command): a list of input sources, each
   * { type: 'key' | 'pointer', id, parameters?, actions: [...] }. The page gets real key and
   * pointer events.
   */
  performActions(actions) {
    return this.command('POST', '/actions', { actions });
  }

  /** Presses and releases one key; `key` is a character or a WebDriver key code ('\uE00C' is Escape). */
  pressKey(key) {
    return this.performActions([
      { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] },
    ]);
  }

  getElementText(element) {
    return this.command('GET', `/element/${encodeURIComponent(elementReference(element)[ELEMENT_KEY])}/text`);
  }

  getElementAttribute(element, name) {
    const id = encodeURIComponent(elementReference(element)[ELEMENT_KEY]);
    return this.command('GET', `/element/${id}/attribute/${encodeURIComponent(name)}`);
  }

  /** Types text into an element. */
  sendKeys(element, text) {
    const id = encodeURIComponent(elementReference(element)[ELEMENT_KEY]);
    return this.command('POST', `/element/${id}/value`, { text });
  }

  /** Switches into a frame (an element reference or frame index), or back to the top with null. */
  switchToFrame(frame) {
    const id = frame === null || typeof frame === 'number' ? frame : elementReference(frame);
    return this.command('POST', '/frame', { id });
  }

  switchToParentFrame() {
    return this.command('POST', '/frame/parent');
  }

  /** A screenshot of the current window's page, as Base64 PNG text. */
  takeScreenshot() {
    return this.command('GET', '/screenshot');
  }

  /** Ends the session (the driver closes the program). Safe to call twice. */
  async deleteSession() {
    if (this.deleted) return;
    this.deleted = true;
    this.driver.sessions.delete(this);
    await request(this.driver.url, 'DELETE', `/session/${encodeURIComponent(this.id)}`);
  }
}

/**
 * Polls `probe` until it answers a truthy value (which is returned) or the time runs out.
 * Errors thrown by `probe` count as "not yet"; the last one is reported on timeout.
 */
export async function waitFor(probe, { timeoutMs = 10_000, intervalMs = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      const reason = lastError ? `: ${lastError.message}` : '';
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${reason}`);
    }
    await sleep(intervalMs);
  }
}
