// The CPU of a three-person call in the desktop program beside the same call in Chromium, from
// one run on one machine (prints, asserts nothing). Run through scripts/bench-voice.sh (headless
// session, media server and program built); `VOSTRAL_BENCH_SECONDS` sets each window (20 s).
//
// - Desktop: the program in a room with two LiveKit Node peers; everyone speaks the looping speech
//   the Chromium pages speak (espeak-ng): the peers publish it with discontinuous transmission as
//   a browser does, and the program's microphone is the headless session's PulseAudio source,
//   fed the same speech. Measured: the program and every process it started.
// - Chromium: three pages of the voice harness in one room, each speaking the same looping speech
//   through Chromium's fake microphone. Measured: the whole Chromium process tree (driver
//   included), divided by three for one participant.
// - The floor: the benchmarks' bare web view (one GTK window, one web view) whose page leads the
//   same microphone through an audio worklet that does nothing to the speakers. It is what this
//   web view's own capture and audio threads cost before the page does anything with the sound,
//   the part of the desktop call no page code can take away.
// All three run throughout; their measuring windows take turns (so each is measured beside the
// others and a change in the machine's load meets all), with the noise suppressor ("Denoise") on
// and then off, twice; the machine's load is printed with each window. Figures are CPU seconds
// per second (1.00 = one core busy).

import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { processTree } from '../../e2e/lib/processMemory.mjs';
import { waitFor } from '../../e2e/lib/webdriver.mjs';
import { harness } from '../lib/browser.mjs';
import { USER, startDesktopRig } from '../lib/desktopRig.mjs';
import { playLoop } from '../lib/pulse.mjs';
import { makeSpeechWav, startVoiceRig } from '../lib/voiceRig.mjs';
import { contextSwitches, cpuBetween, cpuSample, listRates, machine } from './cpu.mjs';

const say = (text) => console.log(`[bench-voice-cpu] ${text}`);
const SECONDS = Number(process.env.VOSTRAL_BENCH_SECONDS ?? 20);
const ROUNDS = 2;
const BUILD_DIR = process.env.VOSTRAL_BUILD_DIR ?? resolve(dirname(fileURLToPath(import.meta.url)), '../../../build');
const BARE_VIEW = join(BUILD_DIR, 'bench/vostral_bare_view');

/** The bare view with its microphone graph running; resolves once the page says it runs. */
function startFloor() {
  // The renderer setting the desktop program takes on a machine without a GPU.
  const child = spawn(BARE_VIEW, ['--audio-graph'], {
    env: { ...process.env, WEBKIT_DISABLE_DMABUF_RENDERER: '1' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const running = new Promise((resolvePromise, reject) => {
    const take = (chunk) => {
      output += chunk;
      if (/^bare-audio running$/m.test(output)) resolvePromise();
      else if (/bare-audio failed/.test(output)) reject(new Error(output.trim()));
    };
    child.stdout.on('data', take);
    child.stderr.on('data', take);
    child.on('exit', (code) => reject(new Error(`the bare view ended (${code}): ${output.trim()}`)));
  });
  return { child, running };
}

/** CPU of the processes `pids()` names over `seconds`, with context switches and the machine's load. */
async function measure(pids, seconds) {
  const before = cpuSample(pids());
  const switches = contextSwitches(pids());
  const started = performance.now();
  await sleep(seconds * 1000);
  const wall = (performance.now() - started) / 1000;
  const now = pids();
  return { ...cpuBetween(before, cpuSample(now), wall), switches: (contextSwitches(now) - switches) / wall, load: machine().load };
}

const dir = mkdtempSync(join(tmpdir(), 'vostral-bench-cpu-'));
const speechRaw = join(dir, 'speech.raw');
execFileSync('sox', [makeSpeechWav(dir), '-t', 'raw', '-r', '48000', '-c', '1', '-b', '16', '-e', 'signed-integer', speechRaw]);
const speech = readFileSync(speechRaw);

const results = { desktop: { on: [], off: [] }, chromium: { on: [], off: [] }, floor: [] };
let desktop = null;
let browser = null;
let feed = null;
let floor = null;
try {
  // --- the desktop call ------------------------------------------------------------------------
  desktop = await startDesktopRig();
  const programPid = desktop.app.program.child.pid;
  feed = playLoop(speech);
  const nell = await desktop.peer('room-5', 'Nell');
  const olga = await desktop.peer('room-5', 'Olga');
  await nell.publishPcm(speech);
  await olga.publishPcm(speech);
  await desktop.join('room-5');
  const speakers = await desktop.pulse.record();
  await waitFor(() => speakers.level(1000) > 0.02, { timeoutMs: 30_000, what: 'the peers on our speakers' });
  const heard = await nell.listen(USER);
  await waitFor(() => heard.level(1000) > 0.005, { timeoutMs: 30_000, what: 'our microphone at a peer' });
  await speakers.stop();

  // --- the Chromium call -----------------------------------------------------------------------
  browser = await startVoiceRig();
  const people = await browser.members('Owner', 'Fay', 'Gus', 'Cy');
  const trio = people.slice(1);
  const pages = [];
  for (const who of trio) {
    const page = await browser.page();
    const state = await browser.join(page, who, { channelId: 'room-5' });
    if (!state.view.connected) throw new Error(`${who.name} did not connect: ${JSON.stringify(state.errors)}`);
    pages.push(page);
  }
  for (const [i, page] of pages.entries()) {
    await waitFor(
      async () => {
        const { remote } = await browser.state(page);
        return trio.filter((_, j) => j !== i).every((other) => remote.some((r) => r.identity === other.name && r.level > 0.001));
      },
      { timeoutMs: 60_000, what: `${trio[i].name} hearing both others` },
    );
  }
  const chromiumPids = () => processTree(browser.browser.driver.process.pid);
  const desktopPids = () => processTree(programPid);

  // --- the floor: a bare web view's microphone graph ---------------------------------------------
  floor = startFloor();
  await floor.running;
  const floorPids = () => processTree(floor.child.pid);

  const setDesktopDenoise = async (on) => desktop.press(on ? 'Denoise Off' : 'Denoise On');
  const setChromiumDenoise = async (on) => {
    for (const page of pages) await harness(page, 'h.setDenoise(args[0])', on);
  };

  for (let round = 0; round < ROUNDS; round++) {
    for (const denoise of ['on', 'off']) {
      if (denoise === 'off') {
        await setDesktopDenoise(false);
        await setChromiumDenoise(false);
      }
      const ours = await measure(desktopPids, SECONDS);
      results.desktop[denoise].push(ours);
      const theirs = await measure(chromiumPids, SECONDS);
      results.chromium[denoise].push(theirs);
      const bare = await measure(floorPids, SECONDS);
      results.floor.push(bare);
      // A page that dropped out of the call would make Chromium's figure meaningless.
      for (const [i, page] of pages.entries()) {
        const { view, remote } = await browser.state(page);
        if (!view.connected || remote.length !== 2) say(`  warning: ${trio[i].name} is not in the call with both others`);
      }
      say(
        `round ${round + 1}, Denoise ${denoise}: desktop program ${ours.total.toFixed(3)} (load ${ours.load.toFixed(1)}), ` +
          `Chromium ${theirs.total.toFixed(3)} for three = ${(theirs.total / 3).toFixed(3)} per participant (load ${theirs.load.toFixed(1)})`,
      );
      say(`  desktop by process: ${listRates(ours.byProcess)}`);
      say(`  desktop by thread: ${listRates(ours.byThread, 14)}`);
      say(`  desktop context switches: ${ours.switches.toFixed(0)}/s; Chromium (three pages): ${theirs.switches.toFixed(0)}/s`);
      say(`  floor (bare web view, microphone -> idle worklet -> speakers): ${bare.total.toFixed(3)} (load ${bare.load.toFixed(1)}); by thread: ${listRates(bare.byThread, 8)}`);
      if (denoise === 'off') {
        await setDesktopDenoise(true);
        await setChromiumDenoise(true);
      }
    }
  }

  const mean = (list) => list.reduce((sum, r) => sum + r.total, 0) / list.length;
  const { cpus } = machine();
  const bareFloor = mean(results.floor);
  say(`summary over ${ROUNDS} rounds of ${SECONDS} s each (CPU s/s; ${cpus} CPUs, shared with whatever else runs):`);
  for (const denoise of ['on', 'off']) {
    const ours = mean(results.desktop[denoise]);
    const theirs = mean(results.chromium[denoise]) / 3;
    say(
      `  Denoise ${denoise.padEnd(3)}  desktop program ${ours.toFixed(3)} | Chromium per participant ${theirs.toFixed(3)} | ` +
        `desktop / Chromium ${(ours / theirs).toFixed(2)} | floor / Chromium ${(bareFloor / theirs).toFixed(2)}`,
    );
  }
  say(`  floor: a bare web view's microphone graph ${bareFloor.toFixed(3)}`);
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  floor?.child.kill();
  await feed?.stop().catch(() => {});
  await browser?.stop().catch(() => {});
  await desktop?.stop().catch(() => {});
  rmSync(dir, { recursive: true, force: true });
  process.exit();
}
