import { describe, expect, it } from 'vitest';
import { inlineScripts, isTestOnlyModule, undefinedLibraryClasses, woff2Only } from './vite.config.ts';

describe('inlineScripts', () => {
  it('finds script elements without a src attribute', () => {
    const html =
      '<script type="module" crossorigin src="/assets/a.js"></script>' +
      '<script>alert(1)</script><SCRIPT type="module">x()</SCRIPT>';
    expect(inlineScripts(html)).toEqual(['<script>', '<SCRIPT type="module">']);
  });

  it('accepts a page whose scripts all come from files', () => {
    expect(inlineScripts('<head><script type="module" src="/app/main.tsx"></script></head>')).toEqual([]);
  });
});

describe('isTestOnlyModule', () => {
  it.each([
    ['foundation/testing/fakeLocalDbHost.ts', true],
    ['foundation/testing/railTestKit.tsx', true],
    ['messages/testing/kit.ts', true],
    ['foundation/localDb/outbox.test.ts', true],
    ['messages/content/tokenize.bench.ts', true],
    ['foundation/localDb/outbox.ts', false],
    ['foundation/root/AppRoot.tsx', false],
    ['foundation/testingMode.ts', false],
    ['node_modules/some-package/testing/index.js', false],
  ])('%s -> %s', (path, expected) => {
    expect(isTestOnlyModule(path)).toBe(expected);
  });
});

describe('woff2Only', () => {
  it.each([
    [
      "src: url(./files/inter-latin-400-normal.woff2) format('woff2'), url(./files/inter-latin-400-normal.woff) format('woff');",
      "src: url(./files/inter-latin-400-normal.woff2) format('woff2');",
    ],
    [
      'src: url("a.woff2") format("woff2"),\n    url("a.woff") format("woff");',
      'src: url("a.woff2") format("woff2");',
    ],
    ["src: url(./only.woff2) format('woff2');", "src: url(./only.woff2) format('woff2');"],
    // A WOFF-only face keeps its source: leaving it without one would drop the font silently.
    ["src: url(./old.woff) format('woff');", "src: url(./old.woff) format('woff');"],
  ])('%s', (css, expected) => {
    expect(woff2Only(css)).toBe(expected);
  });
});

describe('undefinedLibraryClasses', () => {
  it('names the classes the scripts use that no style sheet defines', () => {
    const scripts = ['const a={root:"m_77c9d27d",inner:"m_80f1301b"};', 'x("m_0000000a")'];
    const styles = ['.m_77c9d27d{display:flex}@keyframes m_0000000a{}', '.m_12345678{}'];
    expect(undefinedLibraryClasses(scripts, styles)).toEqual(['m_80f1301b']);
  });
});
