// Windows of the real program under Xvfb: the splash, the hand-over to the main window, the Log
// Browser, closing, and the automation switch.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { describe, it } from 'node:test';

import { waitFor as waitForCondition } from './lib/webdriver.mjs';
import { invoke, invokeAll, launch, switchToLabel } from './lib/vostral.mjs';
import { activeWindow, waitForWindows } from './lib/x11.mjs';

const run = promisify(execFile);
const SCREEN = { width: 1280, height: 900 };

async function sizeHints(id) {
  const { stdout } = await run('xprop', ['-id', id, 'WM_NORMAL_HINTS']);
  const min = /minimum size: (\d+) by (\d+)/.exec(stdout);
  const max = /maximum size: (\d+) by (\d+)/.exec(stdout);
  return {
    min: min ? [Number(min[1]), Number(min[2])] : null,
    max: max ? [Number(max[1]), Number(max[2])] : null,
  };
}

async function netWmState(id) {
  const { stdout } = await run('xprop', ['-id', id, '_NET_WM_STATE']);
  return stdout;
}

// Reads pixels of a PNG through ImageMagick: "#RRGGBB" per point.
async function pixels(png, points) {
  const colours = [];
  for (const [x, y] of points) {
    const { stdout } = await run('convert', [png, '-format', `%[hex:p{${x},${y}}]`, 'info:']);
    colours.push(`#${stdout.trim().slice(0, 6).toLowerCase()}`);
  }
  return colours;
}

async function countColour(png, region, predicate) {
  const { x, y, width, height } = region;
  const { stdout } = await run('convert', [png, '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-depth', '8', 'txt:-'], {
    maxBuffer: 64 * 1024 * 1024,
  });
  let count = 0;
  for (const line of stdout.split('\n')) {
    const match = /#([0-9A-Fa-f]{6})/.exec(line);
    if (match && predicate(match[1].toLowerCase())) count += 1;
  }
  return count;
}

describe('windows', () => {
  it('shows the splash alone, then hands over to a focused, frameless main window', async () => {
    const { program } = await launch({ automation: false });
    try {
      // One tight shell loop finds the splash as soon as it is mapped and lists what is visible
      // at that moment, so both describe the same instant.
      const { stdout } = await run('bash', ['-c', `
        found=""
        for i in $(seq 1 750); do
          for id in $(xdotool search --onlyvisible --name '^Vostral$' 2>/dev/null); do
            if xwininfo -id "$id" | grep -q 'Width: 420'; then found=$id; break 2; fi
          done
          sleep 0.02
        done
        [ -n "$found" ] || exit 1
        for v in $(xdotool search --onlyvisible --name '^Vostral' 2>/dev/null); do
          xwininfo -id "$v" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print "visible=" w "x" h}'
        done
        xwininfo -id "$found" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$2} /Height:/{h=$2} END{print "geometry=" x "," y "," w "," h}'
        xprop -id "$found" WM_NORMAL_HINTS _NET_WM_STATE _MOTIF_WM_HINTS`]).catch((error) => {
        throw new Error(`the splash window was not seen (exit ${error.code}): ${error.stdout}`);
      });
      const [x, y, width, height] = /geometry=(\d+),(\d+),(\d+),(\d+)/.exec(stdout).slice(1).map(Number);
      const visibleSizes = [...stdout.matchAll(/^visible=(\S+)$/gm)].map((match) => match[1]);
      assert.deepEqual(visibleSizes, ['420x260'], 'only the splash is visible before the hand-over');
      assert.deepEqual([width, height], [420, 260]);
      assert.deepEqual([x, y], [(SCREEN.width - 420) / 2, (SCREEN.height - 260) / 2], 'centred');
      assert.match(stdout, /program specified minimum size: 420 by 260/);
      assert.match(stdout, /program specified maximum size: 420 by 260/, 'not resizable');
      assert.match(stdout, /_NET_WM_STATE_ABOVE/);
      assert.match(stdout, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/, 'no frame');

      const main = await waitForWindows(
        (windows) => !windows.some((w) => w.width === 420) && windows.find((w) => w.name === 'Vostral' && w.width === 1200),
        { timeoutMs: 15_000, what: 'the hand-over to the main window' },
      );
      assert.equal(main.height, 800);
      assert.equal(main.decorated, false);
      assert.deepEqual((await sizeHints(main.id)).min, [800, 500]);
      const active = await activeWindow();
      assert.equal(active?.id, main.id, 'the main window has the focus');
    } finally {
      await program.stop();
    }
  });

  it('draws the splash page as designed', async () => {
    // The page's look, checked where it can be waited for: loaded into the Log Browser window
    // (a local page may be opened there), photographed through the driver.
    const { program, driver, session } = await launch();
    try {
      await switchToLabel(session, 'main');
      await invoke(session, 'open_log_browser');
      await switchToLabel(session, 'logbrowser');
      await session.executeScript("window.location.href = '/splash.html';");
      await waitForCondition(async () => (await session.getUrl()).endsWith('/splash.html'));
      await waitForCondition(() => session.executeScript('return document.readyState === "complete";'));
      const style = await session.executeScript(`
        const body = getComputedStyle(document.body);
        const dots = [...document.querySelectorAll('body *')].filter((e) => getComputedStyle(e).borderRadius === '50%');
        return {
          scripts: document.scripts.length,
          title: document.title,
          background: body.backgroundColor,
          text: document.body.innerText.replace(/\\s+/g, ' ').trim(),
          dots: dots.map((d) => [getComputedStyle(d).width, getComputedStyle(d).height]),
          dragRegion: document.body.hasAttribute('data-vostral-drag-region'),
        };`);
      assert.deepEqual(style, {
        scripts: 0,
        title: 'Vostral',
        background: 'rgb(10, 10, 10)',
        text: 'Vostral LOADING',
        dots: [['6px', '6px'], ['6px', '6px'], ['6px', '6px']],
        dragRegion: true,
      });
      // Once the fade-in has finished, the product name is drawn in white in the middle.
      await session.executeAsyncScript(`const done = arguments[0];
        Promise.all(document.getAnimations().filter((a) => a.effect.getTiming().iterations !== Infinity).map((a) => a.finished))
          .then(() => done(true), () => done(false));`);
      const shot = join(mkdtempSync(join(tmpdir(), 'vostral-shot-')), 'splash-page.png');
      writeFileSync(shot, Buffer.from(await session.takeScreenshot(), 'base64'));
      const { stdout } = await run('identify', ['-format', '%w %h', shot]);
      const [w, h] = stdout.split(' ').map(Number);
      const [corner] = await pixels(shot, [[3, 3]]);
      assert.equal(corner, '#0a0a0a');
      const white = await countColour(shot, { x: Math.round(w / 2) - 100, y: Math.round(h / 2) - 70, width: 200, height: 80 },
        (hex) => parseInt(hex.slice(0, 2), 16) > 200);
      assert.ok(white > 50, `the product name is drawn in white (${white} bright pixels)`);
    } finally {
      await driver.stop().catch(() => {});
      await program.stop();
    }
  });

  it('ends when main is closed before the hand-over has shown it', async () => {
    // A window that has never been shown cannot take GTK's close request; the close must still
    // end the program. The request goes out as soon as the driver is attached, which is before
    // the hand-over on an ordinary machine; later, it is the ordinary close, which must pass too.
    const { program, driver, session } = await launch();
    try {
      await switchToLabel(session, 'main');
      await invoke(session, 'plugin:window|close').catch(() => {});
      const { code } = await program.waitForExit(15_000);
      assert.equal(code, 0);
    } finally {
      await driver.stop().catch(() => {});
      await program.stop();
    }
  });

  it('opens the Log Browser at its size and closes it together with main, then exits 0', async () => {
    const { program, driver, session } = await launch();
    try {
      await switchToLabel(session, 'main');
      assert.deepEqual(await invoke(session, 'open_log_browser'), ['ok', null]);
      const browser = await waitForWindows((windows) => windows.find((w) => w.name === 'Vostral — Log Browser'), {
        what: 'the Log Browser window',
      });
      assert.equal(browser.width, 1100);
      assert.equal(browser.height, 750);
      assert.deepEqual((await sizeHints(browser.id)).min, [700, 450]);

      // Closing the Log Browser alone leaves main open.
      await switchToLabel(session, 'logbrowser');
      await invoke(session, 'plugin:window|close').catch(() => {});
      await waitForWindows((windows) => !windows.some((w) => w.name === 'Vostral — Log Browser'), {
        what: 'the Log Browser to close',
      });
      assert.equal(program.child.exitCode, null, 'the program still runs');

      // Closing main takes a reopened Log Browser with it, and the program ends.
      await switchToLabel(session, 'main');
      assert.deepEqual(await invoke(session, 'open_log_browser'), ['ok', null]);
      await waitForWindows((windows) => windows.find((w) => w.name === 'Vostral — Log Browser'), { what: 'the Log Browser' });
      await switchToLabel(session, 'main');
      await invoke(session, 'plugin:window|close').catch(() => {});
      const { code } = await program.waitForExit(15_000);
      assert.equal(code, 0);
    } finally {
      await driver.stop().catch(() => {});
      await program.stop();
    }
  });

  it('holds no grants in the splash window, yet answers host commands there', async (t) => {
    // The splash lives for 1.5 s; a slow machine may not reach it in time, so try a few starts.
    for (let attempt = 1; attempt <= 3; attempt += 1) {
      const { program, driver, session } = await launch();
      try {
        const reached = await switchToLabel(session, 'splash', { timeoutMs: 1_000 }).catch(() => null);
        if (!reached) continue;
        const results = await invokeAll(session, [
          ['plugin:window|close', {}],
          ['plugin:app|version', {}],
          ['no_such_command', {}],
        ]).catch(() => null);
        if (!results) continue; // the splash closed mid-call
        assert.deepEqual(results, [
          ['err', 'Command plugin:window|close not allowed by ACL'],
          ['err', 'Command plugin:app|version not allowed by ACL'],
          ['err', 'Command no_such_command not found'],
        ]);
        return;
      } finally {
        await driver.stop().catch(() => {});
        await program.stop();
      }
    }
    t.skip('the splash closed before the driver could reach it on this machine');
  });

  it('starts no inspector server without the automation flag', async () => {
    const { program, inspectorPort } = await launch({ automation: false });
    try {
      await waitForWindows((windows) => windows.find((w) => w.name === 'Vostral'), { what: 'a window' });
      const reachable = await new Promise((resolve) => {
        const socket = connect(inspectorPort, '127.0.0.1');
        socket.once('connect', () => {
          socket.destroy();
          resolve(true);
        });
        socket.once('error', () => resolve(false));
      });
      assert.equal(reachable, false);
    } finally {
      await program.stop();
    }
  });
});
