import './mantineStyles';
import '../../ui/theme.css';
import './scrollbars.css';
import './fontFiles';

import { createTheme, MantineProvider } from '@mantine/core';
import { useEffect, useLayoutEffect, useState, type ReactNode } from 'react';
import { fontStackFor } from '../store/fonts';
import { useAppStore } from '../store/appStore';

export type ThemeName = 'dark' | 'light';

export const FONT_OVERRIDE_ID = 'app-font-override';

/** The two rules of the font override for a font stack. */
export function fontOverrideCss(stack: string): string {
  return (
    `.font_body, .font_heading { --f-family: ${stack} !important; }\n` +
    `body { font-family: var(--f-family, ${stack}); }`
  );
}

/** Puts the chosen font's stack into the one override style element at the end of the head. */
export function applyFontOverride(fontKey: string, doc: Document = document): void {
  let element = doc.getElementById(FONT_OVERRIDE_ID);
  if (!(element instanceof HTMLStyleElement)) {
    element?.remove();
    element = doc.createElement('style');
    element.id = FONT_OVERRIDE_ID;
  }
  // Kept last in the head so it wins over every packaged style sheet.
  doc.head.appendChild(element);
  element.textContent = fontOverrideCss(fontStackFor(fontKey));
}

/**
 * Keeps the override the head's last element while style sheets arrive later (lazily loaded
 * views bring their own), so the chosen font keeps winning. Answers the function that stops it.
 */
export function keepFontOverrideLast(doc: Document = document): () => void {
  const observer = new MutationObserver(() => {
    const element = doc.getElementById(FONT_OVERRIDE_ID);
    if (element && element.parentNode === doc.head && doc.head.lastElementChild !== element) {
      doc.head.appendChild(element);
    }
  });
  observer.observe(doc.head, { childList: true });
  return () => observer.disconnect();
}

/** The theme the pre-paint script chose, read from the document element's class. */
export function rootThemeOf(root: HTMLElement): ThemeName | null {
  if (root.classList.contains('t_light')) return 'light';
  if (root.classList.contains('t_dark')) return 'dark';
  return null;
}

function systemTheme(): ThemeName {
  try {
    return window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
  } catch {
    return 'dark';
  }
}

// Primary buttons use the accent colour; the fonts come from the override's custom property.
const theme = createTheme({
  fontFamily: 'var(--f-family, "Inter", system-ui, sans-serif)',
  headings: { fontFamily: 'var(--f-family, "Inter", system-ui, sans-serif)' },
  primaryColor: 'indigo',
  other: { activeColor: 'indigo' },
});

/** The UI kit's root provider with this program's configuration. */
export function Provider({ defaultTheme, children }: { defaultTheme?: ThemeName; children: ReactNode }) {
  const scheme = defaultTheme ?? systemTheme();
  useEffect(() => {
    // The kit has mounted: the page no longer needs its "not yet mounted" mark.
    document.documentElement.classList.remove('t_unmounted');
    document.getElementById('root')?.classList.remove('t_unmounted');
  }, []);
  return (
    <MantineProvider theme={theme} forceColorScheme={scheme}>
      {children}
    </MantineProvider>
  );
}

export function AppThemeProvider({ children }: { children: ReactNode }) {
  const appFont = useAppStore((state) => state.appFont);
  const [rootTheme] = useState<ThemeName | null>(() => rootThemeOf(document.documentElement));

  useLayoutEffect(() => {
    applyFontOverride(appFont);
  }, [appFont]);
  useEffect(() => keepFontOverrideLast(), []);

  return <Provider defaultTheme={rootTheme ?? 'dark'}>{children}</Provider>;
}
