// Starts a LiveKit media server on loopback for the voice tests, built by
// scripts/build-media-server.sh (the first build takes minutes; later starts reuse the binary).
//
//   const media = await startMediaServer();
//   // media.url ("ws://127.0.0.1:PORT"), media.apiKey, media.apiSecret: hand them to the chat
//   // server, which mints the room tokens
//   await media.stop();
//
// The server runs in development mode with its own key pair, on free ports (signalling, RTC over
// TCP and one UDP port), bound to 127.0.0.1 only, and advertises 127.0.0.1 as its address so that
// no media ever leaves the machine.

import { execFile, spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { freePort } from '../../e2e/lib/webdriver.mjs';

const repoDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const BUILD_SCRIPT = resolve(repoDir, 'scripts/build-media-server.sh');

export const MEDIA_API_KEY = 'vostral-test';
export const MEDIA_API_SECRET = 'vostral-test-secret-0123456789abcdef0123';

/** The media server's binary; builds it when missing. */
export async function mediaServerBinary() {
  const { stdout } = await promisify(execFile)('bash', [BUILD_SCRIPT], {
    cwd: repoDir,
    maxBuffer: 16 * 1024 * 1024,
    timeout: 30 * 60_000,
  });
  const lines = stdout.trim().split('\n');
  return lines[lines.length - 1];
}

/**
 * Starts a media server and resolves once it answers on its signalling port.
 * @param {{startTimeoutMs?: number}} [options]
 */
export async function startMediaServer({ startTimeoutMs = 30_000 } = {}) {
  const binary = await mediaServerBinary();
  const [port, tcpPort, udpPort] = [await freePort(), await freePort(), await freePort()];
  const dir = await mkdtemp(join(tmpdir(), 'vostral-media-'));
  const config = join(dir, 'livekit.yaml');
  await writeFile(
    config,
    [
      `port: ${port}`,
      'bind_addresses: ["127.0.0.1"]',
      'rtc:',
      `  tcp_port: ${tcpPort}`,
      `  udp_port: ${udpPort}`,
      '  use_external_ip: false',
      '  node_ip: 127.0.0.1',
      'keys:',
      `  ${MEDIA_API_KEY}: ${MEDIA_API_SECRET}`,
      // A busy test machine must not make the only node refuse rooms.
      'node_selector:',
      '  kind: any',
      '  sysload_limit: 1000',
      'logging:',
      '  level: info',
      '',
    ].join('\n'),
  );

  const child = spawn(binary, ['--dev', '--config', config], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const collect = (chunk) => {
    output += chunk;
    if (output.length > 200_000) output = output.slice(-100_000);
  };
  child.stdout.setEncoding('utf8').on('data', collect);
  child.stderr.setEncoding('utf8').on('data', collect);
  const exited = new Promise((done) => child.once('exit', (code, signal) => done({ code, signal })));
  const killOnExit = () => child.kill('SIGKILL');
  process.on('exit', killOnExit);

  const httpUrl = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + startTimeoutMs;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`the media server ended at start\n${output}`);
    const answered = await fetch(httpUrl).then(
      (response) => response.ok,
      () => false,
    );
    if (answered) break;
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`the media server did not answer within ${startTimeoutMs} ms\n${output}`);
    }
    await sleep(100);
  }

  return {
    url: `ws://127.0.0.1:${port}`,
    httpUrl,
    apiKey: MEDIA_API_KEY,
    apiSecret: MEDIA_API_SECRET,
    /** What the server has written so far (for failure messages). */
    output: () => output,
    async stop() {
      process.off('exit', killOnExit);
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
        await exited;
        clearTimeout(timer);
      }
      await rm(dir, { recursive: true, force: true });
    },
  };
}
