import { describe, expect, it } from 'vitest';
import { inlineScripts } from './vite.config.ts';

describe('inlineScripts', () => {
  it('finds script elements without a src attribute', () => {
    const html =
      '<script type="module" crossorigin src="/assets/a.js"></script>' +
      '<script>alert(1)</script><SCRIPT type="module">x()</SCRIPT>';
    expect(inlineScripts(html)).toEqual(['<script>', '<SCRIPT type="module">']);
  });

  it('accepts a page whose scripts all come from files', () => {
    expect(inlineScripts('<head><script type="module" src="/src/main.tsx"></script></head>')).toEqual([]);
  });
});
