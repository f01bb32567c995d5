// The sound environment of a desktop voice test: a PulseAudio daemon with the null sink
// `vostral_speakers` (what the program plays ends there; its monitor is what "we hear") and a
// microphone source, and a recorder of that monitor with levels and click onsets.
//
//   const pulse = await ensurePulse();     // the session's daemon, or a private one for this process
//   const ear = await pulse.record();      // parec on vostral_speakers.monitor
//   await waitFor(() => ear.level(500) > 0.01);
//   await ear.stop(); await pulse.stop();
//
// A daemon of the headless session (PULSE_SERVER set, `vostral_speakers` present) is used as it
// is; otherwise a private daemon is started and PULSE_SERVER is set in this process, so that
// programs started afterwards play into it.

import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { now } from './nodePeer.mjs';

export const SPEAKERS = 'vostral_speakers';
const RATE = 48_000;
const FRAME = 480; // 10 ms

const run = promisify(execFile);

async function sinkListed(name) {
  try {
    const { stdout } = await run('pactl', ['list', 'short', 'sinks'], { timeout: 5_000 });
    return stdout.split('\n').some((line) => line.split('\t')[1] === name);
  } catch {
    return false;
  }
}

/** Uses the session's PulseAudio when it has the speakers sink, else starts a private daemon. */
export async function ensurePulse({ startTimeoutMs = 20_000 } = {}) {
  if (process.env.PULSE_SERVER && (await sinkListed(SPEAKERS))) {
    return { server: process.env.PULSE_SERVER, private: false, record, async stop() {} };
  }
  const dir = mkdtempSync(join(tmpdir(), 'vostral-pulse-'));
  const socket = join(dir, 'native');
  writeFileSync(
    join(dir, 'default.pa'),
    [
      `load-module module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
      `load-module module-null-sink sink_name=${SPEAKERS} rate=${RATE} channels=2`,
      // What is played into vostral_mic_feed comes out of the microphone source.
      `load-module module-null-sink sink_name=vostral_mic_feed rate=${RATE} channels=1`,
      'load-module module-remap-source master=vostral_mic_feed.monitor source_name=vostral_microphone channels=1',
      `set-default-sink ${SPEAKERS}`,
      'set-default-source vostral_microphone',
      '',
    ].join('\n'),
  );
  const child = spawn(
    'pulseaudio',
    ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--log-target=stderr', '-F', join(dir, 'default.pa')],
    { env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir }, stdio: ['ignore', 'ignore', 'pipe'] },
  );
  let output = '';
  child.stderr.setEncoding('utf8').on('data', (c) => (output = (output + c).slice(-20_000)));
  const killOnExit = () => child.kill('SIGKILL');
  process.on('exit', killOnExit);
  const previous = process.env.PULSE_SERVER;
  process.env.PULSE_SERVER = `unix:${socket}`;
  const deadline = Date.now() + startTimeoutMs;
  while (!(await sinkListed(SPEAKERS))) {
    if (child.exitCode !== null || Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`the private PulseAudio daemon did not start\n${output}`);
    }
    await sleep(100);
  }
  return {
    server: process.env.PULSE_SERVER,
    private: true,
    record,
    output: () => output,
    async stop() {
      process.off('exit', killOnExit);
      if (previous === undefined) delete process.env.PULSE_SERVER;
      else process.env.PULSE_SERVER = previous;
      if (child.exitCode === null) {
        const exited = new Promise((done) => child.once('exit', done));
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * Records a source (by default the speakers' monitor) as 48 kHz mono: the RMS of every 10 ms
 * with its arrival time (ms, `now()`), and click onsets (a frame above `onsetLevel` after at
 * least 100 ms below it, placed at its first loud sample).
 */
export async function record({ device = `${SPEAKERS}.monitor`, onsetLevel = 0.05 } = {}) {
  const child = spawn(
    'parec',
    ['-d', device, '--raw', '--format=s16le', `--rate=${RATE}`, '--channels=1', '--latency-msec=10'],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let errors = '';
  child.stderr.setEncoding('utf8').on('data', (c) => (errors += c));
  const frames = [];
  const onsets = [];
  let pending = Buffer.alloc(0);
  let quietSince = -Infinity;
  child.stdout.on('data', (chunk) => {
    const at = now();
    pending = pending.length ? Buffer.concat([pending, chunk]) : chunk;
    const whole = Math.floor(pending.length / (FRAME * 2));
    for (let f = 0; f < whole; f++) {
      // The last frame of the chunk arrived now; earlier ones 10 ms apart before it.
      const frameAt = at - (whole - 1 - f) * 10;
      let sum = 0;
      let first = -1;
      for (let i = 0; i < FRAME; i++) {
        const v = pending.readInt16LE((f * FRAME + i) * 2) / 32768;
        sum += v * v;
        if (first < 0 && Math.abs(v) >= onsetLevel) first = i;
      }
      const level = Math.sqrt(sum / FRAME);
      frames.push({ at: frameAt, level });
      if (first >= 0) {
        if (frameAt - quietSince >= 100) onsets.push(frameAt - ((FRAME - first) * 1000) / RATE);
        quietSince = Infinity;
      } else if (quietSince === Infinity || quietSince === -Infinity) {
        quietSince = frameAt;
      }
    }
    pending = pending.subarray(whole * FRAME * 2);
    if (frames.length > 12_000) frames.splice(0, 6_000);
  });
  const exited = new Promise((done) => child.once('exit', done));
  // parec answers with its first samples once the stream runs.
  const deadline = Date.now() + 10_000;
  while (frames.length === 0) {
    if (child.exitCode !== null || Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`parec -d ${device} gave no samples: ${errors}`);
    }
    await sleep(20);
  }
  return {
    frames,
    onsets,
    /** The RMS over the last `ms` (0 when nothing arrived). */
    level(ms = 500) {
      const since = now() - ms;
      const recent = frames.filter((f) => f.at >= since);
      if (recent.length === 0) return 0;
      return Math.sqrt(recent.reduce((sum, f) => sum + f.level ** 2, 0) / recent.length);
    },
    /**
     * The median of the 10 ms levels over the last `ms`, or over the `ms` that ended `endedMs`
     * ago: the steady level, untouched by a short cue or gap.
     */
    median(ms = 500, endedMs = 0) {
      const until = now() - endedMs;
      const recent = frames.filter((f) => f.at >= until - ms && f.at < until).map((f) => f.level).sort((a, b) => a - b);
      return recent.length ? recent[Math.floor(recent.length / 2)] : 0;
    },
    /**
     * Whether the recording reaches back over the whole last `ms`: a window older than the
     * recording holds only its first frames, however long the window asked for.
     */
    covers(ms) {
      return frames.length > 0 && frames[0].at <= now() - ms;
    },
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
    },
  };
}

/** Plays raw 48 kHz mono s16le `pcm` into `sink` (the microphone feed by default). */
export function play(pcm, { sink = 'vostral_mic_feed' } = {}) {
  const child = spawn('pacat', ['-d', sink, '--raw', '--format=s16le', `--rate=${RATE}`, '--channels=1', '--latency-msec=10'], {
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  child.stdin.end(pcm);
  return new Promise((done) => child.once('exit', done));
}

/** `seconds` of a sine at `frequency` Hz and `amplitude` (0..1) as raw 48 kHz mono s16le. */
export function tonePcm({ frequency = 440, amplitude = 0.3, seconds = 1 } = {}) {
  const samples = Math.round(seconds * RATE);
  const pcm = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++) pcm.writeInt16LE(Math.round(32767 * amplitude * Math.sin((2 * Math.PI * frequency * i) / RATE)), i * 2);
  return pcm;
}

/**
 * Plays raw 48 kHz mono s16le `pcm` into `sink` (the microphone feed by default) over and over,
 * paced by the sound server, until `stop()`, which ends it at once.
 */
export function playLoop(pcm, { sink = 'vostral_mic_feed' } = {}) {
  const child = spawn('pacat', ['-d', sink, '--raw', '--format=s16le', `--rate=${RATE}`, '--channels=1', '--latency-msec=20'], {
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  let errors = '';
  child.stderr.setEncoding('utf8').on('data', (c) => (errors += c));
  child.stdin.on('error', () => {});
  const exited = new Promise((done) => child.once('exit', done));
  let running = true;
  (async () => {
    while (running && child.exitCode === null) {
      // A full pipe holds the loop until the sound server has taken what it can play.
      if (!child.stdin.write(pcm)) await new Promise((done) => child.stdin.once('drain', done).once('close', done));
    }
  })();
  return {
    errors: () => errors,
    async stop() {
      running = false;
      if (child.exitCode === null) {
        child.kill('SIGKILL');
        await exited;
      }
    },
  };
}
