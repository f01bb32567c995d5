import { afterEach, describe, expect, it } from 'vitest';
import { applyFontOverride, fontOverrideCss, keepFontOverrideLast, rootThemeOf } from './AppThemeProvider';

afterEach(() => {
  document.getElementById('app-font-override')?.remove();
});

describe('font override', () => {
  it('keeps one style element, last in the head, with the chosen stack', () => {
    applyFontOverride('poppins');
    const later = document.createElement('style');
    document.head.appendChild(later);
    applyFontOverride('outfit');
    const elements = document.querySelectorAll('#app-font-override');
    expect(elements).toHaveLength(1);
    expect(document.head.lastElementChild).toBe(elements[0]);
    expect(elements[0]!.textContent).toBe(fontOverrideCss('"Outfit", system-ui, sans-serif'));
    later.remove();
  });

  it('stays last when a lazily loaded view adds its style sheet later, until stopped', async () => {
    applyFontOverride('poppins');
    const stop = keepFontOverrideLast();
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    document.head.appendChild(link);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(document.head.lastElementChild?.id).toBe('app-font-override');
    stop();
    const after = document.createElement('style');
    document.head.appendChild(after);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(document.head.lastElementChild).toBe(after);
    link.remove();
    after.remove();
  });

  it('takes the first option for an unknown key', () => {
    applyFontOverride('comic-sans');
    expect(document.getElementById('app-font-override')!.textContent).toContain(
      '--f-family: "Inter", system-ui, sans-serif !important;',
    );
  });

  it('writes the two rules', () => {
    expect(fontOverrideCss('X')).toBe(
      '.font_body, .font_heading { --f-family: X !important; }\nbody { font-family: var(--f-family, X); }',
    );
  });
});

describe('rootThemeOf', () => {
  it.each([
    ['t_dark', 'dark'],
    ['t_light t_unmounted', 'light'],
    ['', null],
  ])('%j -> %s', (classes, theme) => {
    const element = document.createElement('html');
    element.className = classes;
    expect(rootThemeOf(element)).toBe(theme);
  });
});
