// The client's list of host commands against the host's own catalogue: the same names, windows
// and arguments (keys, kinds, order), so a command renamed or changed on one side fails here
// rather than in the desktop program.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { HOST_COMMANDS, type HostCommandDeclaration } from './hostCommands';

const CATALOGUE = join(dirname(fileURLToPath(import.meta.url)), '../../../host/app/app_commands.def');

const WINDOWS: Record<string, string> = { AnyWindow: 'any', MainWindow: 'main', MainAndLogBrowser: 'main+logbrowser' };
const ENTRY = /^VOSTRAL_COMMAND\((\w+),\s*"([^"]+)",\s*(\w+),\s*(Sync|Async),\s*(\w+),\s*"([^"]*)"\)$/;

/** One catalogue command as the page declares it: name -> "windows key:kind key:kind". */
type Shapes = Map<string, string>;

/** The catalogue's commands, or the lines it could not read. */
function parseCatalogue(text: string): { shapes: Shapes; unreadable: string[] } {
  const shapes: Shapes = new Map();
  const unreadable: string[] = [];
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (line === '' || line.startsWith('//')) continue;
    const match = ENTRY.exec(line);
    const windows = match ? WINDOWS[match[5]] : undefined;
    if (!match || !windows || shapes.has(match[2])) {
      unreadable.push(line);
      continue;
    }
    shapes.set(match[2], [windows, ...match[6].split(' ').filter(Boolean)].join(' '));
  }
  return { shapes, unreadable };
}

function declaredShapes(commands: Record<string, HostCommandDeclaration>): Shapes {
  return new Map(
    Object.entries(commands).map(([name, { windows, args }]) => [
      name,
      [windows, ...Object.entries(args).map(([key, kind]) => `${key}:${kind}`)].join(' '),
    ]),
  );
}

/** Every difference, in words: a name on one side only, or a command whose shape differs. */
function differences(host: Shapes, page: Shapes): string[] {
  const found: string[] = [];
  for (const [name, shape] of host) {
    const declared = page.get(name);
    if (declared === undefined) found.push(`${name}: in the host's catalogue only`);
    else if (declared !== shape) found.push(`${name}: host "${shape}", page "${declared}"`);
  }
  for (const name of page.keys()) if (!host.has(name)) found.push(`${name}: in the page's list only`);
  return found;
}

describe('the host command catalogue and the page', () => {
  it('list the same commands with the same windows and arguments', () => {
    const { shapes, unreadable } = parseCatalogue(readFileSync(CATALOGUE, 'utf8'));
    expect(unreadable).toEqual([]);
    expect(shapes.size).toBeGreaterThan(0);
    expect(differences(shapes, declaredShapes(HOST_COMMANDS))).toEqual([]);
  });
});

describe('the comparison', () => {
  const line = (name: string, windows: string, args: string) =>
    `VOSTRAL_COMMAND(x, "${name}", Voice, Sync, ${windows}, "${args}")`;

  it.each([
    ['the same', line('a', 'MainWindow', 'sid:text muted:flag'), { a: { windows: 'main', args: { sid: 'text', muted: 'flag' } } }, []],
    ['a name the page lacks', line('a', 'AnyWindow', ''), {}, ['a: in the host\'s catalogue only']],
    ['a name the host lacks', '', { b: { windows: 'any', args: {} } }, ['b: in the page\'s list only']],
    ['other windows', line('a', 'AnyWindow', ''), { a: { windows: 'main', args: {} } }, ['a: host "any", page "main"']],
    [
      'arguments in another order',
      line('a', 'AnyWindow', 'x:text y:text'),
      { a: { windows: 'any', args: { y: 'text', x: 'text' } } },
      ['a: host "any x:text y:text", page "any y:text x:text"'],
    ],
    ['another kind', line('a', 'AnyWindow', 'x:flag?'), { a: { windows: 'any', args: { x: 'flag' } } }, ['a: host "any x:flag?", page "any x:flag"']],
  ] as [string, string, Record<string, HostCommandDeclaration>, string[]][])('%s', (_, text, page, expected) => {
    const { shapes, unreadable } = parseCatalogue(text);
    expect(unreadable).toEqual([]);
    expect(differences(shapes, declaredShapes(page))).toEqual(expected);
  });

  it.each([
    ['a line of another shape', 'VOSTRAL_COMMAND(x, "a", Voice, Sync, AnyWindow)'],
    ['an unknown window rule', 'VOSTRAL_COMMAND(x, "a", Voice, Sync, EveryWindow, "")'],
    ['a name listed twice', 'VOSTRAL_COMMAND(x, "a", Voice, Sync, AnyWindow, "")\nVOSTRAL_COMMAND(y, "a", Voice, Sync, AnyWindow, "")'],
  ])('does not read %s', (_, text) => {
    expect(parseCatalogue(text).unreadable).toHaveLength(1);
  });
});
