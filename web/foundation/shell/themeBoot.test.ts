// @vitest-environment happy-dom
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';

const script = readFileSync(resolve(__dirname, '../../public/theme-boot.js'), 'utf8');

function runBoot({ stored, media }: { stored: string | null; media: 'dark' | 'light' | 'unknown' | 'absent' }) {
  localStorage.clear();
  if (stored !== null) localStorage.setItem('theme', stored);
  if (media === 'absent') {
    vi.stubGlobal('matchMedia', undefined);
  } else {
    vi.stubGlobal('matchMedia', (query: string) => ({
      media: media === 'unknown' ? 'not all' : query,
      matches: media === 'dark',
    }));
  }
  document.documentElement.className = 't_dark t_light other';
  new Function(script)();
  return [...document.documentElement.classList];
}

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
  document.documentElement.className = '';
});

describe('pre-paint theme script', () => {
  it.each([
    { stored: null, media: 'light', theme: 't_dark' },
    { stored: 'dark', media: 'light', theme: 't_dark' },
    { stored: 'light', media: 'dark', theme: 't_light' },
    { stored: 'system', media: 'dark', theme: 't_dark' },
    { stored: 'system', media: 'light', theme: 't_light' },
    { stored: 'system', media: 'unknown', theme: 't_dark' },
    { stored: 'system', media: 'absent', theme: 't_dark' },
    { stored: 'sepia', media: 'dark', theme: null },
    { stored: '', media: 'dark', theme: null },
  ] as const)('stored $stored with a $media system gives $theme', ({ stored, media, theme }) => {
    const classes = runBoot({ stored, media });
    expect(classes.filter((name) => name === 't_dark' || name === 't_light')).toEqual(theme ? [theme] : []);
    expect(classes).toContain('t_unmounted');
    expect(classes).toContain('other');
  });

  it('swallows a storage that throws and falls back to dark', () => {
    const spy = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    try {
      expect(runBoot({ stored: null, media: 'light' })).toContain('t_dark');
    } finally {
      spy.mockRestore();
    }
  });

  it('is a classic blocking script in the head of every page', () => {
    for (const page of ['../../index.html', '../../user/preview/index.html']) {
      const html = readFileSync(resolve(__dirname, page), 'utf8');
      const head = html.slice(0, html.indexOf('</head>'));
      expect(head).toMatch(/<script src="\/theme-boot\.js"><\/script>/);
    }
  });
});
