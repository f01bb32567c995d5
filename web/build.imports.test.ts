// The shape of the client's imports, checked on every test run:
//  - no module imports itself back through any chain of imports, so every folder reads from the
//    bottom up and a module can be understood (and tested) from the modules below it;
//  - the folders are layers, top to bottom: app (the entry and its slots), settings, voice, admin,
//    conversations, messages, foundation, ui (the shared look). A module imports its own folder
//    and the folders below it, never one above: the features are built on the foundation, and
//    the foundation on the shared look;
//  - no production module imports a test helper, so the packaged build cannot pull a fake host or
//    a test kit in. Test helpers (fakes, test kits, shared set-up) live in a folder named
//    testing/ (web/foundation/testing/ for the foundation's); any other file that is not a
//    *.test.ts(x) or *.bench.ts(x) counts as production code and must not import vitest either.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { isTestOnlyModule } from './vite.config.ts';

const WEB = dirname(fileURLToPath(import.meta.url));
const SKIPPED_FOLDERS = new Set(['node_modules', 'dist']);
const FEATURE_FOLDERS = ['messages', 'conversations', 'voice', 'admin', 'settings'];
/** The top-level folders of the client, top to bottom: each may import itself and those below it. */
const LAYERS = ['app', 'settings', 'voice', 'admin', 'conversations', 'messages', 'foundation', 'ui'];

/** One module's imports: relative ones by the web/-relative path they resolve to, bare ones as written. */
interface ModuleImports {
  local: string[];
  packages: string[];
}

function isTestHelper(path: string): boolean {
  return /(^|\/)testing\//.test(path);
}

/**
 * Tests, benchmarks, test helpers (the same rule the build enforces) and the test runner's
 * configuration: code the packaged build never loads.
 */
function isTestCode(path: string): boolean {
  return isTestOnlyModule(path) || path === 'vitest.config.ts';
}

/** Every .ts/.tsx file under the folder, as paths relative to it with forward slashes. */
function sourceFiles(root: string): string[] {
  const found: string[] = [];
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      if (entry.isDirectory()) {
        if (!SKIPPED_FOLDERS.has(entry.name) && !entry.name.startsWith('.')) walk(join(dir, entry.name));
      } else if (/\.tsx?$/.test(entry.name) && !entry.name.endsWith('.d.ts')) {
        found.push(relative(root, join(dir, entry.name)).split(sep).join('/'));
      }
    }
  };
  walk(root);
  return found.sort();
}

/**
 * The module specifiers a source text names: static imports and re-exports (type-only ones too),
 * dynamic import() and import types. Comments and strings elsewhere are not read.
 */
function importSpecifiers(fileName: string, text: string): string[] {
  const kind = fileName.endsWith('.tsx') ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const source = ts.createSourceFile(fileName, text, ts.ScriptTarget.Latest, false, kind);
  const found: string[] = [];
  const visit = (node: ts.Node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier) {
      if (ts.isStringLiteral(node.moduleSpecifier)) found.push(node.moduleSpecifier.text);
    } else if (
      ts.isCallExpression(node) &&
      node.expression.kind === ts.SyntaxKind.ImportKeyword &&
      node.arguments[0] &&
      ts.isStringLiteralLike(node.arguments[0])
    ) {
      found.push(node.arguments[0].text);
    } else if (
      ts.isImportTypeNode(node) &&
      ts.isLiteralTypeNode(node.argument) &&
      ts.isStringLiteral(node.argument.literal)
    ) {
      found.push(node.argument.literal.text);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

/** The file a relative specifier names, among the known files; null when it is none of them. */
function resolveLocal(from: string, specifier: string, files: ReadonlySet<string>): string | null {
  const base = resolve('/', dirname(from), specifier.replace(/\?.*$/, '')).slice(1);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`]) {
    if (files.has(candidate)) return candidate;
  }
  return null;
}

/** The imports of every module, from the texts of the files (path relative to web/ -> text). */
function importGraph(texts: ReadonlyMap<string, string>): Map<string, ModuleImports> {
  const files = new Set(texts.keys());
  const graph = new Map<string, ModuleImports>();
  for (const [file, text] of texts) {
    const imports: ModuleImports = { local: [], packages: [] };
    for (const specifier of importSpecifiers(file, text)) {
      if (specifier.startsWith('.')) {
        const target = resolveLocal(file, specifier, files);
        // Styles, JSON and other assets are no modules of the graph.
        if (target !== null && !imports.local.includes(target)) imports.local.push(target);
      } else if (!imports.packages.includes(specifier)) {
        imports.packages.push(specifier);
      }
    }
    graph.set(file, imports);
  }
  return graph;
}

/** Every import cycle, each once, as the chain of modules that starts and ends with the same one. */
function importCycles(graph: ReadonlyMap<string, ModuleImports>): string[][] {
  // Tarjan's strongly connected components; a component of more than one module, or a module
  // that imports itself, holds at least one cycle, and one shortest cycle of each is reported.
  let counter = 0;
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const components: string[][] = [];
  const connect = (module: string) => {
    index.set(module, counter);
    low.set(module, counter);
    counter++;
    stack.push(module);
    onStack.add(module);
    for (const next of graph.get(module)?.local ?? []) {
      if (!graph.has(next)) continue;
      if (!index.has(next)) {
        connect(next);
        low.set(module, Math.min(low.get(module)!, low.get(next)!));
      } else if (onStack.has(next)) {
        low.set(module, Math.min(low.get(module)!, index.get(next)!));
      }
    }
    if (low.get(module) === index.get(module)) {
      const component: string[] = [];
      let member: string;
      do {
        member = stack.pop()!;
        onStack.delete(member);
        component.push(member);
      } while (member !== module);
      components.push(component);
    }
  };
  for (const module of [...graph.keys()].sort()) if (!index.has(module)) connect(module);

  const cycles: string[][] = [];
  for (const component of components) {
    const members = new Set(component);
    const start = [...component].sort()[0]!;
    if (component.length === 1 && !(graph.get(start)?.local ?? []).includes(start)) continue;
    // Breadth-first from the start back to itself, staying inside the component.
    const previous = new Map<string, string>();
    const queue = [start];
    let end: string | null = null;
    while (queue.length > 0 && end === null) {
      const module = queue.shift()!;
      for (const next of graph.get(module)!.local) {
        if (next === start) {
          end = module;
          break;
        }
        if (members.has(next) && !previous.has(next)) {
          previous.set(next, module);
          queue.push(next);
        }
      }
    }
    const chain = [start];
    for (let module = end!; module !== start; module = previous.get(module)!) chain.splice(1, 0, module);
    chain.push(start);
    cycles.push(chain);
  }
  return cycles.sort((a, b) => a[0]!.localeCompare(b[0]!));
}

/** "a -> b" for each import of a foundation module from a feature folder. */
function foundationImportsOfFeatures(graph: ReadonlyMap<string, ModuleImports>): string[] {
  const offences: string[] = [];
  for (const [module, imports] of graph) {
    if (!module.startsWith('foundation/')) continue;
    for (const target of imports.local) {
      if (FEATURE_FOLDERS.some((folder) => target.startsWith(`${folder}/`))) offences.push(`${module} -> ${target}`);
    }
  }
  return offences.sort();
}

/** The layer a module belongs to (its top-level folder); null for the files at the top of web/. */
function layerOf(module: string): string | null {
  const slash = module.indexOf('/');
  return slash === -1 ? null : module.slice(0, slash);
}

/** "a -> b (x above y)" for each import of a folder above the importer's own in LAYERS. */
function layerOffences(graph: ReadonlyMap<string, ModuleImports>): string[] {
  const offences: string[] = [];
  for (const [module, imports] of graph) {
    const from = layerOf(module);
    if (from === null) continue;
    for (const target of imports.local) {
      const to = layerOf(target);
      if (to === null || LAYERS.indexOf(to) >= LAYERS.indexOf(from)) continue;
      offences.push(`${module} -> ${target} (${to} above ${from})`);
    }
  }
  return offences.sort();
}

/** "a -> b" for each import of a test helper or of vitest by a production module. */
function productionImportsOfTestCode(graph: ReadonlyMap<string, ModuleImports>): string[] {
  const offences: string[] = [];
  for (const [module, imports] of graph) {
    if (isTestCode(module)) continue;
    for (const target of imports.local) if (isTestHelper(target)) offences.push(`${module} -> ${target}`);
    for (const target of imports.packages) if (/^vitest(\/|$)/.test(target)) offences.push(`${module} -> ${target}`);
  }
  return offences.sort();
}

function webGraph(): Map<string, ModuleImports> {
  const texts = new Map<string, string>();
  for (const file of sourceFiles(WEB)) texts.set(file, readFileSync(join(WEB, file), 'utf8'));
  return importGraph(texts);
}

describe('the imports of the web client', () => {
  const graph = webGraph();

  it('reads the whole tree', () => {
    expect(graph.has('app/main.tsx')).toBe(true);
    expect(graph.get('app/main.tsx')!.local).toContain('foundation/root/RouteSwitch.tsx');
  });

  it('hold no cycle', () => {
    expect(importCycles(graph).map((cycle) => cycle.join(' -> '))).toEqual([]);
  });

  it('never lead from the foundation into a feature folder', () => {
    expect(foundationImportsOfFeatures(graph), 'the foundation must not depend on a feature folder').toEqual([]);
  });

  it('follow the layer order', () => {
    expect(layerOffences(graph), `a module may import only its own folder and those below it: ${LAYERS.join(' > ')}`).toEqual([]);
  });

  it('come from folders that have their place in the layer order', () => {
    const folders = new Set([...graph.keys()].map(layerOf).filter((folder) => folder !== null));
    expect([...folders].filter((folder) => !LAYERS.includes(folder)), 'add the folder to LAYERS').toEqual([]);
  });

  it('never lead from production code to a test helper or to vitest', () => {
    expect(
      productionImportsOfTestCode(graph),
      'only tests and helpers in testing/ folders may import helpers or vitest',
    ).toEqual([]);
  });

  it('leave no test helper outside the naming rule', () => {
    // A helper left beside the tests gives itself away by importing vitest (checked above) or by
    // its name.
    const unnamed = [...graph.keys()].filter(
      (module) => !isTestCode(module) && /(TestKit|TestHost|(^|\/)fake)[^/]*$/.test(module),
    );
    expect(unnamed, 'test helpers belong in a testing/ folder').toEqual([]);
  });
});

describe('the import checks themselves', () => {
  const graphOf = (edges: Record<string, string[]>) =>
    new Map(Object.entries(edges).map(([module, local]) => [module, { local, packages: [] }]));

  it('read static, type-only, re-exported and dynamic imports, but not comments', () => {
    const text = [
      "import a from './a';",
      "import type { B } from '../b';",
      "export { c } from './c';",
      "export * from 'pkg';",
      "type D = typeof import('./d');",
      "const e = () => import('./e');",
      "// import f from './f';",
      "const text = \"import('./g')\";",
    ].join('\n');
    expect(importSpecifiers('x/y.ts', text)).toEqual(['./a', '../b', './c', 'pkg', './d', './e']);
  });

  it('resolve relative imports to files, with or without the extension, and skip assets', () => {
    const graph = importGraph(
      new Map([
        ['x/a.ts', "import './b'; import './b.ts'; import '../y/c'; import './theme.css'; import 'react';"],
        ['x/b.ts', ''],
        ['y/c.tsx', ''],
      ]),
    );
    expect(graph.get('x/a.ts')).toEqual({ local: ['x/b.ts', 'y/c.tsx'], packages: ['react'] });
  });

  it('find each cycle once, self-imports included', () => {
    const graph = graphOf({
      'a.ts': ['b.ts'],
      'b.ts': ['c.ts', 'd.ts'],
      'c.ts': ['a.ts'],
      'd.ts': ['e.ts'],
      'e.ts': [],
      'f.ts': ['f.ts'],
    });
    expect(importCycles(graph)).toEqual([
      ['a.ts', 'b.ts', 'c.ts', 'a.ts'],
      ['f.ts', 'f.ts'],
    ]);
    expect(importCycles(graphOf({ 'a.ts': ['b.ts'], 'b.ts': [] }))).toEqual([]);
  });

  it('flag foundation modules that import feature folders', () => {
    const graph = graphOf({
      'foundation/root/AppRoot.tsx': ['messages/MessageList.tsx', 'foundation/store/appStore.ts'],
      'messages/MessageList.tsx': ['foundation/store/appStore.ts'],
      'foundation/store/appStore.ts': [],
    });
    expect(foundationImportsOfFeatures(graph)).toEqual(['foundation/root/AppRoot.tsx -> messages/MessageList.tsx']);
  });

  it('flag imports of a folder above the importer in the layer order', () => {
    const graph = graphOf({
      'messages/row.tsx': ['conversations/list.tsx', 'foundation/store.ts', 'ui/theme.ts', 'messages/text.ts'],
      'ui/theme.ts': ['foundation/store.ts'],
      'app/main.tsx': ['settings/sheet.tsx', 'ui/theme.ts'],
      'conversations/list.tsx': ['messages/row.tsx'],
      'vite.config.ts': ['app/main.tsx'],
    });
    expect(layerOffences(graph)).toEqual([
      'messages/row.tsx -> conversations/list.tsx (conversations above messages)',
      'ui/theme.ts -> foundation/store.ts (foundation above ui)',
    ]);
  });

  it('let tests and test helpers use helpers, and nothing else', () => {
    const graph = new Map([
      ['a/outbox.ts', { local: ['a/testing/fakeHost.ts'], packages: ['vitest'] }],
      ['a/outbox.test.ts', { local: ['a/testing/fakeHost.ts', 'a/outbox.ts'], packages: ['vitest'] }],
      ['a/outbox.bench.ts', { local: ['a/testing/fakeHost.ts', 'a/outbox.ts'], packages: ['vitest'] }],
      ['a/testing/fakeHost.ts', { local: ['testing/kit.tsx'], packages: ['vitest'] }],
      ['testing/kit.tsx', { local: [], packages: [] }],
      ['a/testingMode.ts', { local: [], packages: ['vitest/config'] }],
    ]);
    expect(productionImportsOfTestCode(graph)).toEqual([
      'a/outbox.ts -> a/testing/fakeHost.ts',
      'a/outbox.ts -> vitest',
      'a/testingMode.ts -> vitest/config',
    ]);
  });
});
