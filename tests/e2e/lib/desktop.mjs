// A second X display with a window manager (openbox) and a stand-in notification server, for
// tests whose subject is what a desktop does with the program's windows: minimise, maximise,
// close and notifications. The headless session's own display has no window manager.

import { execFile, spawn } from 'node:child_process';
import { readFileSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';

import { waitFor } from './webdriver.mjs';

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));

function started(child, what) {
  const output = { text: '' };
  for (const stream of [child.stdout, child.stderr]) {
    stream?.setEncoding('utf8');
    stream?.on('data', (chunk) => {
      output.text += chunk;
    });
  }
  const exited = new Promise((done) => child.once('exit', done));
  const kill = () => child.kill('SIGKILL');
  process.on('exit', kill);
  return {
    child,
    output,
    async stop() {
      process.off('exit', kill);
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await Promise.race([exited, sleep(5_000).then(() => child.kill('SIGKILL'))]);
    },
    what,
  };
}

/** Starts Xvfb on a free display with openbox managing it: { display, stop() }. */
export async function startManagedDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'pipe', 'pipe'],
  });
  const server = started(xvfb, 'Xvfb');
  let number = '';
  xvfb.stdio[3].setEncoding('utf8');
  xvfb.stdio[3].on('data', (chunk) => {
    number += chunk;
  });
  await waitFor(() => number.includes('\n'), { timeoutMs: 15_000, what: 'Xvfb to report its display' });
  const display = `:${number.trim()}`;
  const wm = started(
    spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'pipe'] }),
    'openbox',
  );
  // openbox sets _NET_SUPPORTING_WM_CHECK on the root window once it manages the screen.
  await waitFor(async () => (await xprop(display, 'root', '_NET_SUPPORTING_WM_CHECK')).includes('window id'), {
    timeoutMs: 15_000,
    what: 'openbox to manage the display',
  });
  return {
    display,
    async stop() {
      await wm.stop();
      await server.stop();
    },
  };
}

/** The raw `xprop` output of one property of a window ("root" for the root window). */
export async function xprop(display, id, property) {
  const target = id === 'root' ? ['-root'] : ['-id', String(id)];
  try {
    const { stdout } = await run('xprop', [...target, property], { env: { ...process.env, DISPLAY: display } });
    return stdout;
  } catch (error) {
    return String(error.stderr ?? error.message);
  }
}

/** X ids of the mapped client windows whose name matches the regular expression text. */
export async function findClientWindows(display, namePattern) {
  try {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', namePattern], {
      env: { ...process.env, DISPLAY: display },
    });
    return stdout.split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

/** The size of the display's screen: { width, height }. */
export async function screenSize(display) {
  const { stdout } = await run('xdotool', ['getdisplaygeometry'], { env: { ...process.env, DISPLAY: display } });
  const [width, height] = stdout.trim().split(/\s+/).map(Number);
  return { width, height };
}

/** The window manager's state atoms of a window, e.g. ["_NET_WM_STATE_HIDDEN"]. */
export async function netWmState(display, id) {
  const text = await xprop(display, id, '_NET_WM_STATE');
  const match = /=\s*(.*)$/m.exec(text);
  return match ? match[1].split(',').map((atom) => atom.trim()).filter(Boolean) : [];
}

/**
 * Starts the stand-in notification server on the session bus: { notifications(), stop() }.
 * notifications() answers every Notify call so far, oldest first.
 */
export async function startNotificationServer() {
  const folder = mkdtempSync(join(tmpdir(), 'vostral-notify-'));
  const log = join(folder, 'notifications.jsonl');
  const server = started(
    spawn('/usr/bin/python3', [resolve(here, 'notification_server.py'), log], { stdio: ['ignore', 'pipe', 'pipe'] }),
    'notification server',
  );
  await waitFor(() => server.output.text.includes('ready') || server.child.exitCode !== null, {
    timeoutMs: 15_000,
    what: 'the notification server',
  });
  if (!server.output.text.includes('ready')) throw new Error(`notification server failed:\n${server.output.text}`);
  return {
    notifications() {
      if (!existsSync(log)) return [];
      return readFileSync(log, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
    },
    async stop() {
      await server.stop();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
