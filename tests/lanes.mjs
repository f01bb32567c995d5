#!/usr/bin/env node
// Runs the test files of one or more folders with Node's test runner in several private desktop
// sessions at once (scripts/headless.sh): each session ("lane") takes the next waiting file and
// runs it alone, so files in one session follow each other as they do with --test-concurrency=1.
// The end-to-end and voice tests mostly wait (for the program, the page, the network, real-time
// media), so a few sessions side by side finish in a fraction of the time of one.
//
//   node lanes.mjs [--lanes N] FOLDER_OR_FILE...
//
// Lanes: N, else $VOSTRAL_TEST_LANES, else the number of cores (more gain little: the programs
// then wait for the processor instead).
// A file that holds a resource of the machine that another file also needs (a fixed port, a file
// outside its session) names it in a line `// lanes: exclusive NAME`; files naming the same NAME
// never run at the same time.
// Each file's output is printed whole when it ends; the exit code is 1 when any file failed.

import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const headless = resolve(here, '../scripts/headless.sh');

function usage(message) {
  process.stderr.write(`lanes: ${message}\nusage: node lanes.mjs [--lanes N] FOLDER_OR_FILE...\n`);
  process.exit(2);
}

const args = process.argv.slice(2);
let lanes = Number(process.env.VOSTRAL_TEST_LANES ?? availableParallelism());
const targets = [];
for (let i = 0; i < args.length; i += 1) {
  if (args[i] === '--lanes') lanes = Number(args[(i += 1)]);
  else targets.push(args[i]);
}
if (!Number.isInteger(lanes) || lanes < 1) usage('the number of lanes must be a whole number of at least 1');
if (targets.length === 0) usage('name at least one folder or test file');

/** Test files as Node's test runner finds them in a folder: *.test.{js,mjs,cjs} at any depth. */
function testFiles(target) {
  const path = resolve(target);
  if (!statSync(path).isDirectory()) return [path];
  return readdirSync(path, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile() && /\.test\.[cm]?js$/.test(entry.name))
    .filter((entry) => !join(entry.parentPath, entry.name).split('/').includes('node_modules'))
    .map((entry) => join(entry.parentPath, entry.name));
}

// Larger files first: they hold more (and longer) tests, and a long file started last would
// leave the other lanes idle at the end.
const files = [...new Set(targets.flatMap(testFiles))]
  .map((path) => {
    const text = readFileSync(path, 'utf8');
    const exclusive = [...text.matchAll(/^\/\/ lanes: exclusive (\S+)/gm)].map((match) => match[1]);
    return { path, name: relative(process.cwd(), path), size: text.length, exclusive };
  })
  .sort((a, b) => b.size - a.size);
lanes = Math.min(lanes, files.length);

const logs = mkdtempSync(join(tmpdir(), 'vostral-lanes-'));
const started = Date.now();
const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;
const say = (text) => process.stdout.write(`[lanes] ${text}\n`);
say(`${files.length} files in ${lanes} sessions`);

// Each lane is a shell inside its own session that runs the files it is sent on its input.
const laneScript = `
while IFS= read -r file; do
  log="$1/$(printf '%s' "$file" | tr '/' '_').log"
  status=0
  node --test --test-reporter=spec "$file" >"$log" 2>&1 </dev/null || status=$?
  printf '@@lanes done %s %s\\n' "$status" "$file"
done
`;

const waiting = [...files];
const held = new Set();
const totals = { tests: 0, pass: 0, fail: 0, cancelled: 0, skipped: 0, todo: 0 };
const failed = [];
let running = 0;

/** The counts of a spec report ("ℹ tests 7" ...). */
function counts(output) {
  const found = {};
  for (const key of Object.keys(totals)) {
    const match = new RegExp(`^ℹ ${key} (\\d+)$`, 'm').exec(output);
    found[key] = match ? Number(match[1]) : 0;
  }
  return found;
}

function startLane(index) {
  const child = spawn('bash', [headless, 'bash', '-c', laneScript, 'lane', logs], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lane = { index, child, file: null, since: 0, gone: false };
  child.exited = new Promise((done) => child.once('exit', (code, signal) => done(code ?? signal)));
  // A session that ends while it runs a file (it could not start, or it was killed) fails that
  // file; the other lanes take the files still waiting.
  child.exited.then((code) => {
    lane.gone = true;
    if (!lane.file) return;
    failed.push(`${lane.file.name} (its session ended: ${code})`);
    for (const name of lane.file.exclusive) held.delete(name);
    lane.file = null;
    running -= 1;
    dispatch();
  });
  createInterface({ input: child.stdout }).on('line', (line) => {
    const match = /^@@lanes done (\d+) (.*)$/.exec(line);
    if (!match) {
      process.stdout.write(`${line}\n`);
      return;
    }
    finish(lane, Number(match[1]));
  });
  return lane;
}

function finish(lane, status) {
  const file = lane.file;
  lane.file = null;
  running -= 1;
  for (const name of file.exclusive) held.delete(name);
  const log = join(logs, `${file.path.replaceAll('/', '_')}.log`);
  const output = readFileSync(log, 'utf8');
  const found = counts(output);
  for (const key of Object.keys(totals)) totals[key] += found[key];
  const verdict = status === 0 ? 'ok' : `FAILED (exit ${status})`;
  if (status !== 0) failed.push(file.name);
  process.stdout.write(`\n[lanes] ===== ${file.name}: ${verdict}, ${found.tests} tests in ${seconds(Date.now() - lane.since)} (session ${lane.index + 1}) =====\n`);
  process.stdout.write(output.endsWith('\n') ? output : `${output}\n`);
  dispatch();
}

/** Hands waiting files to idle lanes; closes the lanes once nothing is left. */
function dispatch() {
  const live = pool.filter((lane) => !lane.gone);
  if (live.length === 0) {
    for (const file of waiting.splice(0)) failed.push(`${file.name} (no session left to run it)`);
    return;
  }
  for (const lane of live) {
    if (lane.file) continue;
    const next = waiting.findIndex((file) => file.exclusive.every((name) => !held.has(name)));
    if (next < 0) break;
    const [file] = waiting.splice(next, 1);
    for (const name of file.exclusive) held.add(name);
    lane.file = file;
    lane.since = Date.now();
    running += 1;
    lane.child.stdin.write(`${file.path}\n`);
  }
  if (waiting.length === 0 && running === 0) for (const lane of pool) lane.child.stdin.end();
}

const pool = Array.from({ length: lanes }, (_, index) => startLane(index));
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    for (const lane of pool) lane.child.kill('SIGTERM');
    process.exit(130);
  });
}
dispatch();

const codes = await Promise.all(pool.map((lane) => lane.child.exited));
rmSync(logs, { recursive: true, force: true });

say(`===== ${files.length} files, ${lanes} sessions, ${seconds(Date.now() - started)} =====`);
say(Object.entries(totals).map(([key, value]) => `${key} ${value}`).join(', '));
const badSessions = codes.filter((code) => code !== 0);
if (badSessions.length > 0) say(`sessions that ended badly: ${badSessions.join(', ')}`);
if (failed.length > 0 || badSessions.length > 0) {
  for (const name of failed) say(`failed: ${name}`);
  process.exit(1);
}
