// Figures of the voice session in Chromium against a real media server (prints, asserts nothing).
// Run from tests/: `npm run bench:voice-browser` (builds the media server on first use).
//
// - join: the harness's join call (token, microphone pipeline, connect, publish) to our
//   microphone track published, as a LiveKit Node peer already in the room sees it; and to the
//   join call's end (the session connected). A fresh page (cold: the suppressor's module and the
//   media client loaded for the first time in that page) and then a second join in the same page.
// - mouth to ear, page to page: page A's fake microphone plays a click train (a 5 ms 2 kHz burst
//   every 500 ms, a WAV made by sox); an audio worklet times each click where it leaves A's
//   microphone pipeline (the published track, tapped in the page), and another times it where
//   page B plays A after A's gain node (the moment B's audio context puts it out). The
//   suppressor is switched off in A for this (clicks are not speech; it would cut them). Not
//   included: Chromium's capture before the pipeline, and the pipeline itself.
// - mouth to ear, Node peer to page: the peer's click train from the moment a click leaves its
//   audio source to the moment page B puts it out after the peer's gain.
// - a three-person call (three pages, each speaking a looping espeak-ng voice), 20 s: CPU (user +
//   system seconds per second from /proc, so 1.00 = one core busy) and PSS memory of the whole
//   Chromium process tree (its driver included) and of the media server.
//
// Both timing sides are epoch milliseconds on this machine's clock (the pages' performance
// clock and this process's), paired click by click: each arrival with the latest send before it.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { processTree } from '../../e2e/lib/processMemory.mjs';
import { waitFor } from '../../e2e/lib/webdriver.mjs';
import { harness, startChromium } from '../lib/browser.mjs';
import { disposePeers, joinPeer, now } from '../lib/nodePeer.mjs';
import { startVoiceRig } from '../lib/voiceRig.mjs';

const say = (text) => console.log(`[bench-voice-browser] ${text}`);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};
const ms = (value) => (Number.isFinite(value) ? `${value.toFixed(0)} ms` : 'n/a');
const spread = (values) =>
  values.length ? `median ${ms(median(values))}, min ${ms(Math.min(...values))}, max ${ms(Math.max(...values))} (n=${values.length})` : 'no samples';
/** This process's `now()` as epoch milliseconds. */
const epoch = (t) => performance.timeOrigin + t;

/** Pairs each arrival with the latest send before it (within `window` ms): the delays. */
function delays(sent, arrived, window) {
  const out = [];
  for (const at of arrived) {
    const before = sent.filter((t) => t <= at && at - t < window);
    if (before.length) out.push(at - before.at(-1));
  }
  return out;
}

/** A 20 s click train at 48 kHz mono: a 5 ms 2 kHz burst at half scale every 500 ms. */
function makeClicksWav(dir) {
  const out = join(dir, 'clicks.wav');
  execFileSync('sox', ['-n', '-r', '48000', '-c', '1', '-b', '16', out, 'synth', '0.005', 'sine', '2000', 'vol', '0.5', 'pad', '0', '0.495', 'repeat', '39']);
  return out;
}

/** CPU seconds (user + system) of these processes. */
function cpuSeconds(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // Gone meanwhile.
    }
  }
  return ticks / 100;
}

/** PSS in MB of these processes. */
function pssMb(pids) {
  let kb = 0;
  for (const pid of pids) {
    try {
      kb += Number(/^Pss:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // Gone meanwhile.
    }
  }
  return kb / 1024;
}

/** The media server this process started (a child running the LiveKit binary). */
function mediaServerPid() {
  for (const pid of processTree(process.pid)) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('livekit-server')) return pid;
    } catch {
      // Gone meanwhile.
    }
  }
  return null;
}

const dir = mkdtempSync(join(tmpdir(), 'vostral-bench-voice-'));
const rig = await startVoiceRig();
const peers = [];
let clicksBrowser = null;
try {
  const people = await rig.members('Owner', 'Ann', 'Bob', 'Cy', 'Dee', 'Eve', 'Fay', 'Gus');
  const person = (name) => people.find((p) => p.name === name);

  // --- join time -------------------------------------------------------------------------------
  const published = { cold: [], warm: [] };
  const connected = { cold: [], warm: [] };
  for (let i = 0; i < 3; i++) {
    const room = `room-${i + 1}`;
    const who = person(['Ann', 'Bob', 'Cy'][i]);
    const nell = await joinPeer(rig.media, { room, identity: 'Nell' });
    peers.push(nell);
    const page = await rig.page();
    for (const kind of ['cold', 'warm']) {
      const pressedAt = now();
      const state = await rig.join(page, who, { channelId: room });
      const endedAt = now();
      if (!state.view.connected) throw new Error(`the join did not connect: ${JSON.stringify(state.errors)}`);
      const seen = await waitFor(
        () => nell.events.find((e) => e.type === 'trackPublished' && e.args[1]?.identity === who.name && e.at >= pressedAt),
        { timeoutMs: 30_000, intervalMs: 5, what: 'our track at the peer' },
      );
      published[kind].push(seen.at - pressedAt);
      connected[kind].push(endedAt - pressedAt);
      await harness(page, 'return h.leave()');
    }
    await nell.leave();
    peers.splice(peers.indexOf(nell), 1);
  }
  await rig.closePages();
  say(`join, fresh page (join call -> our microphone published, seen by a Node peer): ${spread(published.cold)}`);
  say(`join, fresh page (join call -> the call's answer, session connected): ${spread(connected.cold)}`);
  say(`join again in the same page (-> published, seen by the peer): ${spread(published.warm)}`);
  say(`join again in the same page (-> session connected): ${spread(connected.warm)}`);

  // --- mouth to ear ----------------------------------------------------------------------------
  {
    clicksBrowser = await startChromium({ audioFile: makeClicksWav(dir) });
    const open = async () => {
      const page = await clicksBrowser.open(`${rig.web.url}/voice/testing/voice-harness.html`);
      await waitFor(() => page.executeScript('return window.__voiceHarness !== undefined'), { timeoutMs: 60_000, what: 'the harness' });
      return page;
    };
    const room = 'room-4';
    const [ann, bob] = [person('Dee'), person('Eve')];
    const pageA = await open();
    const pageB = await open();
    await rig.join(pageA, ann, { channelId: room });
    await harness(pageA, 'h.setDenoise(false)');
    await rig.join(pageB, bob, { channelId: room });
    const nell = await joinPeer(rig.media, { room, identity: 'Nell' });
    peers.push(nell);
    const clicks = await nell.publishClicks({ periodMs: 500, amplitude: 0.5 });
    for (const who of [ann.name, 'Nell']) {
      await waitFor(async () => (await rig.state(pageB)).remote.some((r) => r.identity === who), {
        timeoutMs: 30_000,
        what: `${who}'s audio in page B`,
      });
    }
    await harness(pageA, 'return h.timeOnsets(null, 0.1)');
    await harness(pageB, 'return h.timeOnsets(args[0], 0.1)', ann.name);
    await harness(pageB, 'return h.timeOnsets(args[0], 0.1)', 'Nell');
    await sleep(12_000);
    const sentA = (await harness(pageA, 'return h.onsets(null)')).map((o) => o.rendered);
    const heardA = (await harness(pageB, 'return h.onsets(args[0])', ann.name)).map((o) => o.heard);
    const heardNell = (await harness(pageB, 'return h.onsets(args[0])', 'Nell')).map((o) => o.heard);
    // Skip the first second: the taps start at slightly different moments.
    const from = (heardA[0] ?? 0) + 1000;
    say(`clicks: ${sentA.length} timed leaving page A's microphone, ${heardA.length} played by page B; ${clicks.clicks.length} sent by the Node peer, ${heardNell.length} of them played by page B`);
    say(`mouth to ear, page A -> page B (click leaves A's microphone pipeline -> B plays it after A's gain): ${spread(delays(sentA, heardA.filter((t) => t >= from), 480))}`);
    say(
      `mouth to ear, Node peer -> page B (click leaves the peer's audio source -> B plays it after the peer's gain): ${spread(
        delays(clicks.clicks.map(epoch), heardNell.filter((t) => t >= from), 480),
      )}`,
    );
    const latencies = await harness(pageB, 'const c = new AudioContext(); await c.resume(); const v = [c.baseLatency, c.outputLatency]; await c.close(); return v;');
    say(`page B's audio context: base latency ${(latencies[0] * 1000).toFixed(1)} ms, output latency ${(latencies[1] * 1000).toFixed(1)} ms (included in "plays")`);
    await nell.leave();
    peers.splice(peers.indexOf(nell), 1);
    await clicksBrowser.stop();
    clicksBrowser = null;
  }

  // --- three-person call -----------------------------------------------------------------------
  {
    const room = 'room-5';
    const trio = [person('Fay'), person('Gus'), person('Cy')];
    const pages = [];
    for (const who of trio) {
      const page = await rig.page();
      const state = await rig.join(page, who, { channelId: room });
      if (!state.view.connected) throw new Error(`${who.name} did not connect: ${JSON.stringify(state.errors)}`);
      pages.push(page);
    }
    for (const [i, page] of pages.entries()) {
      await waitFor(
        async () => {
          const { remote } = await rig.state(page);
          return trio.filter((_, j) => j !== i).every((other) => remote.some((r) => r.identity === other.name && r.level > 0.001));
        },
        { timeoutMs: 30_000, what: `${trio[i].name} hearing both others` },
      );
    }
    const chromium = processTree(rig.browser.driver.process.pid);
    const media = mediaServerPid();
    const memoryBefore = pssMb(chromium);
    const t0 = now();
    const [chromium0, media0] = [cpuSeconds(chromium), cpuSeconds(media ? [media] : [])];
    await sleep(20_000);
    const wall = (now() - t0) / 1000;
    const chromiumNow = processTree(rig.browser.driver.process.pid);
    const chromiumCpu = (cpuSeconds(chromiumNow) - chromium0) / wall;
    const mediaCpu = media ? (cpuSeconds([media]) - media0) / wall : NaN;
    say(
      `three-person call (three Chromium pages speaking), ${wall.toFixed(1)} s: Chromium (${chromiumNow.length} processes, driver included) ` +
        `${chromiumCpu.toFixed(2)} CPU s/s (${(chromiumCpu / 3).toFixed(2)} per participant), PSS ${pssMb(chromiumNow).toFixed(0)} MB ` +
        `(${memoryBefore.toFixed(0)} MB at the start of the 20 s)`,
    );
    say(`media server, same 20 s: ${mediaCpu.toFixed(3)} CPU s/s, PSS ${media ? pssMb([media]).toFixed(0) : 'n/a'} MB`);
    const renderers = chromiumNow.filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
      } catch {
        return false;
      }
    });
    say(`of which the pages' renderer processes: ${renderers.length}, PSS ${pssMb(renderers).toFixed(0)} MB`);
    say(`machine: ${readdirSync('/sys/devices/system/cpu').filter((n) => /^cpu\d+$/.test(n)).length} CPUs (shared with whatever else runs)`);
  }
} finally {
  for (const peer of peers) await peer.leave().catch(() => {});
  await clicksBrowser?.stop().catch(() => {});
  await rig.stop();
  disposePeers();
  rmSync(dir, { recursive: true, force: true });
}
