import { describe, expect, it } from 'vitest';
import { inlineScripts, isTestOnlyModule } from './vite.config.ts';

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
