// The README's Layout table against the tree: every first-level folder of host/ and web/ that git
// tracks has a row, and every folder the table names holds tracked files. A folder added, moved or
// removed without its row fails here rather than leaving a newcomer a wrong map.
// Plain Node and git, no packages: `node --test tests/docs/`.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

/** The folders named in the first column of the table under "## Layout", without their last "/". */
export function layoutFolders(readme) {
  const lines = readme.split('\n');
  const start = lines.findIndex((line) => line.trim() === '## Layout');
  if (start < 0) throw new Error('the README has no "## Layout" section');
  const folders = [];
  for (const line of lines.slice(start + 1)) {
    if (line.startsWith('## ')) break;
    const cell = /^\|\s*`([^`]+)`\s*\|/.exec(line);
    if (cell) folders.push(cell[1].replace(/\/+$/, ''));
  }
  return folders;
}

/** "top/first" for every tracked file at least two folders deep below each top folder. */
export function firstLevelFolders(paths, tops) {
  const found = new Set();
  for (const path of paths) {
    const parts = path.split('/');
    if (parts.length > 2 && tops.includes(parts[0])) found.add(`${parts[0]}/${parts[1]}`);
  }
  return [...found].sort();
}

function trackedFiles() {
  return execFileSync('git', ['ls-files', '-z'], { cwd: root, encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 })
    .split('\0')
    .filter((path) => path !== '');
}

describe('the README Layout table', () => {
  const folders = layoutFolders(readFileSync(resolve(root, 'README.md'), 'utf8'));
  const tracked = trackedFiles();

  it('has a row for every first-level folder of host/ and web/', () => {
    const missing = firstLevelFolders(tracked, ['host', 'web']).filter((folder) => !folders.includes(folder));
    assert.deepEqual(missing, [], `folders without a row in the README's Layout table: ${missing.join(', ')}`);
  });

  it('names only folders that hold tracked files', () => {
    const absent = folders.filter((folder) => !tracked.some((path) => path.startsWith(`${folder}/`)));
    assert.deepEqual(absent, [], `rows of the README's Layout table for folders that do not exist: ${absent.join(', ')}`);
  });
});

describe('the layout checks themselves', () => {
  it('read the first column of the Layout table only', () => {
    const readme = [
      '# Title',
      '| `before/` | not the layout |',
      '## Layout',
      '| folder | what it holds |',
      '|---|---|',
      '| `host/core/` | the core, see `host/app/` |',
      '| `tests/e2e` | end-to-end tests |',
      'Some text naming `web/nowhere/`.',
      '## Next',
      '| `after/` | not the layout |',
    ].join('\n');
    assert.deepEqual(layoutFolders(readme), ['host/core', 'tests/e2e']);
  });

  it('take the first level below each top folder, not files at the top or other trees', () => {
    const paths = ['host/CMakeLists.txt', 'host/core/a.h', 'host/voice/tools/b.mjs', 'web/index.html', 'web/app/main.tsx', 'tests/e2e/x.mjs'];
    assert.deepEqual(firstLevelFolders(paths, ['host', 'web']), ['host/core', 'host/voice', 'web/app']);
  });
});
