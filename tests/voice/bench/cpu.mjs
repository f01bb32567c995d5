// CPU readings from /proc for the voice benchmarks: seconds of CPU (user + system) of a set of
// processes, by process and by thread name, and the machine's load, so that a call's cost can
// be told apart from whatever else the machine runs.

import { readFileSync, readdirSync } from 'node:fs';
import { loadavg } from 'node:os';

const TICKS = 100;

function statFields(path) {
  const stat = readFileSync(path, 'utf8');
  return { name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')), fields: stat.slice(stat.lastIndexOf(')') + 2).split(' ') };
}

/**
 * CPU seconds of these processes: in all, by process name and by thread ("process/thread"
 * names, so the same thread name in two processes is told apart).
 */
export function cpuSample(pids) {
  let total = 0;
  const byProcess = {};
  const byThread = {};
  for (const pid of pids) {
    try {
      const { name, fields } = statFields(`/proc/${pid}/stat`);
      const own = (Number(fields[11]) + Number(fields[12])) / TICKS;
      total += own;
      byProcess[name] = (byProcess[name] ?? 0) + own;
      for (const task of readdirSync(`/proc/${pid}/task`)) {
        try {
          const thread = statFields(`/proc/${pid}/task/${task}/stat`);
          const key = `${name}/${thread.name}`;
          byThread[key] = (byThread[key] ?? 0) + (Number(thread.fields[11]) + Number(thread.fields[12])) / TICKS;
        } catch {
          // The thread ended meanwhile.
        }
      }
    } catch {
      // Gone meanwhile.
    }
  }
  return { total, byProcess, byThread };
}

/** Voluntary and involuntary context switches of these processes' threads, in all. */
export function contextSwitches(pids) {
  let count = 0;
  for (const pid of pids) {
    try {
      for (const task of readdirSync(`/proc/${pid}/task`)) {
        try {
          const status = readFileSync(`/proc/${pid}/task/${task}/status`, 'utf8');
          for (const key of ['voluntary_ctxt_switches', 'nonvoluntary_ctxt_switches']) {
            count += Number(new RegExp(`^${key}:\\s+(\\d+)$`, 'm').exec(status)?.[1] ?? 0);
          }
        } catch {
          // The thread ended meanwhile.
        }
      }
    } catch {
      // Gone meanwhile.
    }
  }
  return count;
}

/**
 * CPU use between two samples over `seconds` of wall time: CPU seconds per second (1.00 = one
 * core busy) in all, and the entries above `floor` by process and by thread, largest first.
 */
export function cpuBetween(before, after, seconds, floor = 0.005) {
  const rate = (a, b) =>
    Object.entries(b)
      .map(([name, value]) => [name, (value - (a[name] ?? 0)) / seconds])
      .filter(([, value]) => value >= floor)
      .sort((x, y) => y[1] - x[1]);
  return {
    total: (after.total - before.total) / seconds,
    byProcess: rate(before.byProcess, after.byProcess),
    byThread: rate(before.byThread, after.byThread),
  };
}

/** "name 0.12, other 0.05" for the first `count` entries. */
export const listRates = (entries, count = 8) => entries.slice(0, count).map(([name, value]) => `${name} ${value.toFixed(3)}`).join(', ');

/** The machine: CPUs and the 1-minute load average now. */
export function machine() {
  const cpus = readdirSync('/sys/devices/system/cpu').filter((n) => /^cpu\d+$/.test(n)).length;
  return { cpus, load: loadavg()[0] };
}
