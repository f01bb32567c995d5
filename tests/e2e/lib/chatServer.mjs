// Starts the test chat server (tests/server) for an end-to-end test and drives its control port.
//
//   const chat = await startChatServer({ demo: true });
//   // point the program at chat.url ...
//   await chat.script({ method: 'GET', path: '/channels', status: 500 });
//   const requests = (await chat.log()).filter((e) => e.kind === 'http' && e.path === '/channels');
//   await chat.stop();
//
// The server runs as its own process so that a test can also kill and restart it. It stops by
// itself when this process goes away (it watches its standard input).

import { spawn } from 'node:child_process';
import { dirname, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

const testsDir = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const MAIN = resolve(testsDir, 'server/src/main.ts');

/**
 * Starts a chat server and resolves once it listens.
 * @param {object} [options]
 * @param {string} [options.host] listen address for the client (default 127.0.0.1)
 * @param {number} [options.port] client port (default: any free port)
 * @param {string} [options.controlHost] listen address of the control interface (default 127.0.0.1;
 *   with `netns`, give an address of the namespace that this process can reach)
 * @param {number} [options.controlPort] control port (default: any free port)
 * @param {boolean} [options.demo] seed the demo server
 * @param {string} [options.name] server name
 * @param {string} [options.ownerToken] token that claims ownership of the owner-less server
 * @param {string} [options.netns] run inside this network namespace (`ip netns exec <netns>`)
 * @param {string[]} [options.args] further command-line arguments
 * @param {number} [options.startTimeoutMs] how long to wait for the server to listen (default 20 s)
 */
export async function startChatServer({
  host,
  port,
  controlHost,
  controlPort,
  demo,
  name,
  ownerToken,
  netns,
  args = [],
  startTimeoutMs = 20_000,
} = {}) {
  const serverArgs = ['--import', 'tsx', MAIN, '--exit-on-stdin-close'];
  if (host !== undefined) serverArgs.push('--host', host);
  if (port !== undefined) serverArgs.push('--port', String(port));
  if (controlHost !== undefined) serverArgs.push('--control-host', controlHost);
  if (controlPort !== undefined) serverArgs.push('--control-port', String(controlPort));
  if (demo) serverArgs.push('--demo');
  if (name !== undefined) serverArgs.push('--name', name);
  if (ownerToken !== undefined) serverArgs.push('--owner-token', ownerToken);
  serverArgs.push(...args);

  const [command, commandArgs] = netns
    ? ['ip', ['netns', 'exec', netns, process.execPath, ...serverArgs]]
    : [process.execPath, serverArgs];
  const child = spawn(command, commandArgs, { cwd: testsDir, stdio: ['pipe', 'pipe', 'pipe'] });

  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((done) => child.once('exit', (code, signal) => done({ code, signal })));
  const killOnExit = () => child.kill('SIGKILL');
  process.on('exit', killOnExit);

  const addresses = await new Promise((resolveStart, rejectStart) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      rejectStart(new Error(`the chat server did not start within ${startTimeoutMs} ms\n${stderr}`));
    }, startTimeoutMs);
    lines.on('line', (line) => {
      try {
        const info = JSON.parse(line);
        if (info && typeof info.url === 'string') {
          clearTimeout(timer);
          resolveStart(info);
        }
      } catch {
        // not the address line
      }
    });
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      rejectStart(new Error(`the chat server exited before listening (code ${code}, signal ${signal})\n${stderr}`));
    });
  });

  const { url, controlUrl } = addresses;

  async function control(method, path, body) {
    const response = await fetch(controlUrl + path, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    const data = text ? JSON.parse(text) : null;
    if (!response.ok) throw new Error(`chat server control ${method} ${path}: ${response.status} ${text}`);
    return data;
  }

  async function ended(signal) {
    if (child.exitCode === null && child.signalCode === null) child.kill(signal);
    // An unref'd timer, so that waiting for the exit never keeps the test process alive.
    const result = await Promise.race([exited, sleep(10_000, null, { ref: false })]);
    if (result === null) {
      child.kill('SIGKILL');
      await exited;
    }
    process.off('exit', killOnExit);
  }

  return {
    url,
    controlUrl,
    port: Number(new URL(url).port),
    controlPort: Number(new URL(controlUrl).port),
    child,
    /** What the server wrote to stderr so far (owner token notice, errors). */
    get stderr() {
      return stderr;
    },
    /** Any control route: control('GET', '/state'). */
    control,
    /** Log entries (HTTP requests and socket events) with index >= since. */
    async log(since = 0) {
      return (await control('GET', `/log?since=${since}`)).entries;
    },
    /** The index the next log entry will get (to read only what happens after now). */
    async logCursor() {
      return (await control('GET', '/log?since=0')).next;
    },
    clearLog: () => control('POST', '/log/clear'),
    /** {method, path, status?, body?, headers?, delayMs?, drop?: 'before'|'after-commit', times?: n|null} */
    script: (rule) => control('POST', '/script', rule),
    clearScripts: () => control('POST', '/script/clear'),
    /** revokeToken('tok') or revokeToken({ token }) or revokeToken({ publicKey }). */
    revokeToken: (which) => control('POST', '/tokens/revoke', typeof which === 'string' ? { token: which } : which),
    issueToken: (publicKey) => control('POST', '/tokens/issue', { publicKey }).then((r) => r.token),
    /** refuseSockets(true), refuseSockets(false), refuseSockets(true, publicKey). */
    refuseSockets: (refuse = true, publicKey) => control('POST', '/sockets/refuse', { refuse, publicKey }),
    /** closeSockets({ code, reason?, publicKey? }); code 1006 cuts without a close frame. */
    closeSockets: ({ code = 1000, reason, publicKey } = {}) => control('POST', '/sockets/close', { code, reason, publicKey }),
    sockets: async () => (await control('GET', '/sockets')).sockets,
    /** heartbeats(false) stops answering HEARTBEAT (for watchdog tests); optionally for one key. */
    heartbeats: (answer, publicKey) => control('POST', '/heartbeats', { answer, publicKey }),
    /** emit(message) to every socket, emit(message, publicKey) to one user's sockets; a string goes out raw. */
    emit: async (message, publicKey) => (await control('POST', '/emit', { message, publicKey })).delivered,
    /** Sends the messages in order within one control request; answers how many copies went out. */
    emitBurst: async (messages, publicKey) => (await control('POST', '/emit', { messages, publicKey })).delivered,
    seed: (data) => control('POST', '/seed', data),
    state: () => control('GET', '/state'),
    reset: () => control('POST', '/reset'),
    /** approveJoin(publicKey) tells the other members (MEMBER_JOINED); approveJoin(publicKey, { announce: false }) does not. */
    approveJoin: (publicKey, { announce } = {}) => control('POST', '/join-requests/approve', { publicKey, announce }),
    denyJoin: (publicKey) => control('POST', '/join-requests/deny', { publicKey }),
    /** Ends a membership and sends "KICKED" to that user's sockets (closes nothing); resolves to {delivered}. */
    kick: (publicKey) => control('POST', '/members/kick', { publicKey }),
    /** Bans a key (ending any membership) and sends "BANNED" to its sockets; resolves to {delivered}. */
    ban: (publicKey, reason = null) => control('POST', '/members/ban', { publicKey, reason }),
    /**
     * Every message accepted by POST /messages, in order, as {id, roomId, senderId, content, tempId,
     * timestamp}. The server never merges duplicates, so a message sent twice is listed twice.
     */
    messages: async () => (await control('GET', '/messages-log')).messages,
    /** joinRateLimit({ max, windowMs }) or joinRateLimit(null) to switch it off; max 0 refuses all. */
    joinRateLimit: (limit) => control('POST', '/join-rate-limit', limit === null ? { max: null } : limit),
    setClock: (clock) => control('POST', '/clock', clock),
    /** Stops the server (SIGTERM) and waits for it. */
    stop: () => ended('SIGTERM'),
    /** Kills the server (SIGKILL), as a crash would, and waits for it. */
    kill: () => ended('SIGKILL'),
  };
}
