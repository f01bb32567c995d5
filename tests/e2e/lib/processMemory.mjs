// How much memory the program holds: its process and every process it started (the web and
// network processes), read from /proc as proportional set size (PSS), so shared pages are
// counted once across them.

import { readdirSync, readFileSync } from 'node:fs';

/** The process and all its descendants, found through each thread's children list. */
export function processTree(pid) {
  const all = [];
  const queue = [pid];
  while (queue.length) {
    const next = queue.shift();
    all.push(next);
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${next}/task`);
    } catch {
      continue;
    }
    for (const task of tasks) {
      try {
        queue.push(...readFileSync(`/proc/${next}/task/${task}/children`, 'utf8').split(/\s+/).filter(Boolean).map(Number));
      } catch {
        // The thread ended meanwhile.
      }
    }
  }
  return all;
}

/** PSS in MB of the program's web processes (`web`) and of all its processes (`total`). */
export function programMemoryMb(pid) {
  let web = 0;
  let total = 0;
  for (const each of processTree(pid)) {
    let kb = 0;
    let name = '';
    try {
      kb = Number(/^Pss:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${each}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
      name = readFileSync(`/proc/${each}/comm`, 'utf8').trim();
    } catch {
      // Gone meanwhile.
      continue;
    }
    total += kb;
    if (name.startsWith('WebKitWebProces')) web += kb;
  }
  return { web: web / 1024, total: total / 1024 };
}
