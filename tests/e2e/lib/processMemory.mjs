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

/** What a process of the program is: the program itself, or one of the helpers WebKit starts. */
function processKind(pid, rootPid, name) {
  if (pid === rootPid) return 'host';
  // The kernel keeps 15 characters of the name.
  if (name.startsWith('WebKitWebProces')) return 'web';
  if (name.startsWith('WebKitNetworkPr')) return 'network';
  if (name.startsWith('WebKitGPUProces')) return 'gpu';
  return 'other';
}

/**
 * PSS in MB of the program and every process it started, by kind (`host`, `web`, `network`, `gpu`,
 * `other`), their `total`, the web processes' anonymous memory (`webAnon`) and how many processes
 * were read (`count`).
 */
export function programMemoryMb(pid) {
  const figures = { host: 0, web: 0, network: 0, gpu: 0, other: 0, total: 0, webAnon: 0, count: 0 };
  for (const each of processTree(pid)) {
    let rollup = '';
    let name = '';
    try {
      rollup = readFileSync(`/proc/${each}/smaps_rollup`, 'utf8');
      name = readFileSync(`/proc/${each}/comm`, 'utf8').trim();
    } catch {
      // Gone meanwhile.
      continue;
    }
    const mb = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB$`, 'm').exec(rollup)?.[1] ?? 0) / 1024;
    const kind = processKind(each, pid, name);
    const pss = mb('Pss');
    figures[kind] += pss;
    figures.total += pss;
    figures.count += 1;
    if (kind === 'web') figures.webAnon += mb('Pss_Anon');
  }
  return figures;
}
