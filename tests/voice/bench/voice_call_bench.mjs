// Figures of a real voice call in the desktop program (prints, asserts nothing). Run through
// scripts/bench-voice.sh (headless session, media server built, program built).
//
// - join: the double press on the voice channel to our microphone track published, as the Node
//   peer in the room sees it (and to the panel saying "Connected").
// - mouth to ear, peer to us: the peer's click train (a click every 500 ms) from the moment a
//   click leaves its audio source to its onset on the monitor of the `vostral_speakers` sink.
// - mouth to ear, us to peer: the headless session's microphone is fed a beep once a second
//   (1.5 kHz, 70 ms, over a steady 150 Hz hum); a second capture of it in the page (the same
//   device) times each beep as it reaches the page's audio graph, and the peer times its onset
//   in our decoded track. The capture's buffering before the page is not included; the page's
//   timing has the resolution of its audio callbacks (tens of milliseconds).
// - a three-person call (the program and two Node peers speaking): CPU (percent of one core,
//   user + system, the program and every process it started) and memory (PSS) of the program,
//   before joining and during the call.
// - screen share: frame rate of our share at the peer, and delay from a change painted in the
//   page (the window turns white) to the first decoded frame at the peer that shows it.

import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import { programMemoryMb, processTree } from '../../e2e/lib/processMemory.mjs';
import { waitFor } from '../../e2e/lib/webdriver.mjs';
import { MICROPHONE_TONE, USER, startDesktopRig } from '../lib/desktopRig.mjs';
import { SAMPLE_RATE, now } from '../lib/nodePeer.mjs';

/** One second of the microphone's beep: 70 ms of 1.5 kHz over a steady 150 Hz hum. */
function beepSecond() {
  const pcm = Buffer.alloc(SAMPLE_RATE * 2);
  for (let i = 0; i < SAMPLE_RATE; i++) {
    const beep = i < 0.07 * SAMPLE_RATE ? 0.5 * Math.sin((2 * Math.PI * 1500 * i) / SAMPLE_RATE) : 0;
    const hum = 0.1 * Math.sin((2 * Math.PI * 150 * i) / SAMPLE_RATE);
    pcm.writeInt16LE(Math.round(32767 * (beep + hum)), i * 2);
  }
  return pcm;
}

const say = (text) => console.log(`[bench-voice] ${text}`);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};
const ms = (value) => (Number.isFinite(value) ? `${value.toFixed(0)} ms` : 'n/a');
const spread = (values) =>
  values.length ? `median ${ms(median(values))}, min ${ms(Math.min(...values))}, max ${ms(Math.max(...values))} (n=${values.length})` : 'no samples';

/** CPU seconds (user + system) of a process and everything it started, in all and by process name. */
function cpuSeconds(pid) {
  let ticks = 0;
  const byName = {};
  for (const each of processTree(pid)) {
    try {
      const stat = readFileSync(`/proc/${each}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const own = Number(fields[11]) + Number(fields[12]);
      ticks += own;
      byName[name] = (byName[name] ?? 0) + own / 100;
    } catch {
      // Gone meanwhile.
    }
  }
  return { total: ticks / 100, byName };
}

/** CPU (percent of one core) and PSS of the program over `seconds`. */
async function usage(pid, seconds) {
  const cpu0 = cpuSeconds(pid);
  const own0 = process.cpuUsage();
  const t0 = now();
  await sleep(seconds * 1000);
  const wall = (now() - t0) / 1000;
  const own = process.cpuUsage(own0);
  const cpu1 = cpuSeconds(pid);
  const byName = Object.entries(cpu1.byName)
    .map(([name, seconds]) => [name, (100 * (seconds - (cpu0.byName[name] ?? 0))) / wall])
    .filter(([, percent]) => percent >= 0.5)
    .map(([name, percent]) => `${name} ${percent.toFixed(1)} %`)
    .join(', ');
  return {
    cpu: (100 * (cpu1.total - cpu0.total)) / wall,
    byName,
    peersCpu: (100 * (own.user + own.system)) / 1e6 / wall,
    memory: programMemoryMb(pid),
  };
}

/** Pairs each arrival with the latest send before it (within `window` ms): the delays. */
function delays(sent, arrived, window) {
  const out = [];
  for (const at of arrived) {
    const before = sent.filter((t) => t <= at && at - t < window);
    if (before.length) out.push(at - before.at(-1));
  }
  return out;
}

const rig = await startDesktopRig();
const pid = rig.app.program.child.pid;
try {
  // --- idle baseline -------------------------------------------------------------------------
  const idle = await usage(pid, 10);
  say(`program idle (not in a call), 10 s: CPU ${idle.cpu.toFixed(1)} % (${idle.byName}), PSS ${idle.memory.total.toFixed(0)} MB (web processes ${idle.memory.web.toFixed(0)} MB)`);

  // --- join time -----------------------------------------------------------------------------
  const joins = [];
  const connects = [];
  for (let i = 0; i < 3; i++) {
    const room = `room-${i + 1}`;
    const nell = await rig.peer(room, 'Nell');
    const pressedAt = await rig.pressJoin(room);
    const published = await waitFor(
      () => nell.events.find((e) => e.type === 'trackPublished' && e.args[1]?.identity === USER && e.at >= pressedAt),
      { timeoutMs: 60_000, intervalMs: 5, what: 'our track at the peer' },
    );
    joins.push(published.at - pressedAt);
    await rig.waitConnected(room);
    connects.push(now() - pressedAt);
    await rig.leave();
    await nell.leave();
  }
  say(`join (press to our microphone published, seen by the peer): ${spread(joins)}`);
  say(`join (press to the panel's "Connected", read by polling): ${spread(connects)}`);

  // --- mouth to ear, peer to us ------------------------------------------------------------------
  {
    const nell = await rig.peer('room-4', 'Nell');
    const clicks = await nell.publishClicks({ periodMs: 500, amplitude: 0.5 });
    // For comparison: the same clicks to another Node peer through the same media server.
    const olga = await rig.peer('room-4', 'Olga');
    const olgaEar = await olga.listen('Nell', { onsetLevel: 0.1 });
    await waitFor(() => olgaEar.onsets.length >= 4, { timeoutMs: 30_000, what: 'clicks at the second peer' });
    const olgaFrom = now();
    await sleep(6_000);
    say(`for comparison, Node peer to Node peer (click leaves the source -> onset in the decoded track): ${spread(delays(clicks.clicks, olgaEar.onsets.filter((t) => t >= olgaFrom), 480))}`);
    await olga.leave();
    await rig.join('room-4');
    const speakers = await rig.pulse.record({ onsetLevel: 0.1 });
    // The join's sound cue is over and the clicks play before counting starts.
    await waitFor(() => speakers.onsets.length >= 4, { timeoutMs: 30_000, what: 'clicks on our speakers' });
    const from = now();
    await sleep(12_000);
    const heard = speakers.onsets.filter((t) => t >= from);
    const peerToUs = delays(clicks.clicks, heard, 480);
    say(`mouth to ear, peer to us (click leaves the peer's source -> onset on the speakers' monitor): ${spread(peerToUs)}`);
    say(`  the same over time: first five ${peerToUs.slice(0, 5).map((d) => d.toFixed(0)).join(', ')} ms; last five ${peerToUs.slice(-5).map((d) => d.toFixed(0)).join(', ')} ms`);
    await speakers.stop();

    // --- mouth to ear, us to peer -------------------------------------------------------------
    await rig.microphone.feed(beepSecond());
    const ear = await nell.listen(USER, { onsetLevel: 0.25 });
    await rig.inPage(`
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      const context = new AudioContext({ sampleRate: 48000 });
      const source = context.createMediaStreamSource(stream);
      const tap = context.createScriptProcessor(256, 1, 1);
      const onsets = [];
      let quiet = 0;
      tap.onaudioprocess = (event) => {
        const at = performance.timeOrigin + performance.now();
        const data = event.inputBuffer.getChannelData(0);
        for (let i = 0; i < data.length; i++) {
          if (Math.abs(data[i]) >= 0.25) {
            if (quiet >= 4800) onsets.push(at - ((data.length - i) * 1000) / 48000);
            quiet = 0;
          } else quiet += 1;
        }
      };
      source.connect(tap);
      tap.connect(context.destination);
      // The bridge cannot be wrapped (it is frozen), so the page's share of the delay is read from
      // a replica of the session's chain on the same test microphone: the processed microphone
      // (noise suppressor) and the microphone tap that feeds voice_push_audio, beeps timed as the
      // tap hands over its 20 ms frames.
      const pushed = [];
      let pushQuiet = 0;
      const pipeline = await T.voice.buildProcessedAudio(null);
      const replica = await T.voice.startPcmTap(pipeline.track, (pcm) => {
        const at = performance.timeOrigin + performance.now();
        for (let i = 0; i < pcm.length; i++) {
          if (Math.abs(pcm[i]) >= 0.25 * 32768) {
            if (pushQuiet >= 4800) pushed.push(at - ((pcm.length - i) * 1000) / 48000);
            pushQuiet = 0;
          } else pushQuiet += 1;
        }
      });
      window.__benchTap = { stream, context, tap, onsets, pushed, pipeline, replica };`);
    await sleep(12_000);
    const pageOnsets = (await rig.inPage('return window.__benchTap.onsets;')).map((epoch) => epoch - performance.timeOrigin);
    const pushOnsets = (await rig.inPage('return window.__benchTap.pushed;')).map((epoch) => epoch - performance.timeOrigin);
    await rig.inPage(`const t = window.__benchTap; t.replica.stop(); t.pipeline.cleanup();
      t.tap.disconnect(); t.stream.getTracks().forEach((x) => x.stop()); await t.context.close();`);
    const first = pageOnsets[0] ?? Infinity;
    const peerOnsets = ear.onsets.filter((t) => t > first);
    const window = ear.frames.filter((f) => f.at > first);
    say(
      `test microphone beeps: ${pageOnsets.length} timed in the page, ${peerOnsets.length} heard by the peer ` +
        `(${window.length} frames of ours at the peer meanwhile, loudest ${Math.max(0, ...window.map((f) => f.level)).toFixed(3)} RMS)`,
    );
    // The beeps that pass the threshold come once a second: a delay up to a second pairs unambiguously.
    const usToPeer = delays(pageOnsets, peerOnsets, 990);
    say(`mouth to ear, us to peer (beep reaches the page's audio graph -> onset in the peer's decoded track): ${spread(usToPeer)}`);
    say(`  the same over time: ${usToPeer.map((d) => d.toFixed(0)).join(', ')} ms`);
    say(`  a replica of the page's chain (suppressor and microphone tap) on the same microphone: beep in the page's audio graph -> tap frame handed over: ${spread(delays(pageOnsets, pushOnsets, 990))}`);
    await rig.microphone.feed(MICROPHONE_TONE);
    await rig.leave();
    await nell.leave();
  }

  // --- three-person call ---------------------------------------------------------------------
  {
    const nell = await rig.peer('room-5', 'Nell');
    const olga = await rig.peer('room-5', 'Olga');
    await nell.publishTone({ frequency: 440, amplitude: 0.2 });
    await olga.publishTone({ frequency: 660, amplitude: 0.2 });
    await rig.join('room-5');
    const speakers = await rig.pulse.record();
    await waitFor(() => speakers.level(500) > 0.1, { timeoutMs: 30_000, what: 'both peers on our speakers' });
    const call = await usage(pid, 20);
    say(
      `three-person call (us + two Node peers speaking), 20 s: program CPU ${call.cpu.toFixed(1)} % of one core (${call.byName}), ` +
        `PSS ${call.memory.total.toFixed(0)} MB (web processes ${call.memory.web.toFixed(0)} MB); ` +
        `the two Node peers together (this process) ${call.peersCpu.toFixed(1)} %`,
    );
    // The same call with the noise suppressor switched off ("Denoise On" pressed).
    await rig.press('Denoise On');
    const plain = await usage(pid, 10);
    say(`  the same with Denoise off, 10 s: program CPU ${plain.cpu.toFixed(1)} % (${plain.byName})`);
    await rig.press('Denoise Off');
    await speakers.stop();

    // --- screen share ------------------------------------------------------------------------
    await rig.press('Share screen');
    const eye = await nell.watch(USER, { timeoutMs: 30_000, brightnessEvery: 1 });
    await waitFor(() => eye.frames.length >= 10, { timeoutMs: 30_000, what: 'our share at the peer' });
    await sleep(10_000);
    const shareUse = programMemoryMb(pid);
    const last = eye.frames.at(-1);
    say(`screen share at the peer: ${eye.fps(10_000).toFixed(1)} frames/s over 10 s, ${last.width}x${last.height}; program PSS while sharing ${shareUse.total.toFixed(0)} MB`);

    // Delay: the page turns white (a cover over everything), the peer waits for a frame clearly
    // brighter than the ones before (the window need not fill the captured screen).
    const shareDelays = [];
    for (let i = 0; i < 5; i++) {
      const baseline = median(eye.frames.slice(-10).map((f) => f.brightness));
      const paintedEpoch = await rig.inPage(`
        let cover = document.getElementById('bench-cover');
        if (!cover) {
          cover = document.createElement('div');
          cover.id = 'bench-cover';
          cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#fff;pointer-events:none';
          document.body.appendChild(cover);
        }
        cover.style.display = 'block';
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        return performance.timeOrigin + performance.now();`);
      const painted = paintedEpoch - performance.timeOrigin;
      const seen = await waitFor(() => eye.frames.find((f) => f.at >= painted - 100 && f.brightness > baseline + 30), {
        timeoutMs: 10_000,
        intervalMs: 5,
        what: 'a white frame at the peer',
      }).catch(() => null);
      if (seen) shareDelays.push(seen.at - painted);
      await rig.inPage(`document.getElementById('bench-cover').style.display = 'none';`);
      await waitFor(() => eye.frames.at(-1)?.brightness < baseline + 10, { timeoutMs: 10_000, intervalMs: 5, what: 'the cover gone at the peer' }).catch(() => null);
      await sleep(500);
    }
    say(`screen share delay (page painted white -> first white frame decoded at the peer): ${spread(shareDelays)}`);
    await rig.press('Stop sharing');
    await rig.leave();
  }
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  await rig.stop();
  // A recorder or stream left by a failed step must not keep the process alive.
  process.exit();
}
