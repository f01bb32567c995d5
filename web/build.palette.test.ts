// The colours of the views come from one palette (web/ui/theme.ts and theme.css), so a colour is
// changed in one place and two views cannot drift apart by a shade. Checked for the voice views
// and the foundation; the other feature folders still write some of theirs in place.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { isTestOnlyModule } from './vite.config.ts';

const WEB = dirname(fileURLToPath(import.meta.url));
const COLOUR = /#[0-9a-fA-F]{3,8}\b|rgba?\(/;

/** Folders whose production code takes every colour from the palette. */
const PALETTE_ONLY = ['voice', 'foundation'];

/** Colours that are data rather than the look: a role's colour when the server sends none. */
const DATA_COLOURS: Record<string, string[]> = { 'foundation/model/members.ts': ['#5865f2'] };

/** The string and template texts of a source that name a colour (comments are not read). */
function colourLiterals(fileName: string, text: string): string[] {
  const kind = fileName.endsWith('.tsx') ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const source = ts.createSourceFile(fileName, text, ts.ScriptTarget.Latest, false, kind);
  const found: string[] = [];
  const visit = (node: ts.Node) => {
    if (ts.isStringLiteralLike(node) || ts.isTemplateLiteralToken(node)) {
      if (COLOUR.test(node.text)) found.push(node.text);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

function productionFiles(folder: string): string[] {
  return readdirSync(join(WEB, folder), { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile() && /\.tsx?$/.test(entry.name))
    .map((entry) => relative(WEB, join(entry.parentPath, entry.name)).split(sep).join('/'))
    .filter((path) => !isTestOnlyModule(path));
}

describe('colours', () => {
  it('come from the palette in the voice views and the foundation', () => {
    const offences = PALETTE_ONLY.flatMap(productionFiles).flatMap((path) =>
      colourLiterals(path, readFileSync(join(WEB, path), 'utf8'))
        .filter((literal) => !(DATA_COLOURS[path] ?? []).includes(literal))
        .map((literal) => `${path}: ${literal}`),
    );
    expect(offences, 'name the colour in web/ui/theme.ts').toEqual([]);
  });

  it('are found in strings and templates, not in comments', () => {
    const text = [
      "const a = '#fff';",
      'const b = `1px solid ${c}, rgba(0,0,0,0.4)`;',
      "// '#123456'",
      "const d = 'grey'; const e = <div title=\"#abc\" />;",
    ].join('\n');
    expect(colourLiterals('x.tsx', text)).toEqual(['#fff', ', rgba(0,0,0,0.4)', '#abc']);
  });
});
