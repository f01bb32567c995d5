import { readdirSync, readFileSync } from 'node:fs';
import { isAbsolute, join, relative, sep } from 'node:path';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';

// The host serves the built files from its own origin (vostral://localhost/), under a page policy
// that allows scripts only from that origin: nothing in the build may become an inline script.

/** Every `<script>` element of an HTML text that has no `src` attribute. */
export function inlineScripts(html: string): string[] {
  const found: string[] = [];
  for (const match of html.matchAll(/<script\b([^>]*)>/gi)) {
    const attributes = match[1] ?? '';
    if (!/\bsrc\s*=/i.test(attributes)) found.push(match[0]);
  }
  return found;
}

function htmlFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile() && entry.name.endsWith('.html'))
    .map((entry) => join(entry.parentPath, entry.name));
}

/** Fails the build when any written HTML page (public/ files included) carries an inline script. */
function noInlineScripts(): Plugin {
  let outDir = 'dist';
  let failed = false;
  return {
    name: 'vostral-no-inline-scripts',
    apply: 'build',
    configResolved(config) {
      outDir = join(config.root, config.build.outDir);
    },
    buildEnd(error) {
      failed = error != null;
    },
    closeBundle() {
      // A failed build wrote nothing to check; reading the folder would bury the build's own error.
      if (failed) return;
      const offences = htmlFiles(outDir).flatMap((file) =>
        inlineScripts(readFileSync(file, 'utf8')).map((tag) => `${relative(outDir, file)}: ${tag}`),
      );
      if (offences.length > 0) {
        throw new Error(`inline scripts are blocked by the page policy:\n${offences.join('\n')}`);
      }
    },
  };
}

/**
 * Whether a module, by its path inside the project, is test-only code: tests, benchmarks and the
 * helpers kept in testing/ folders (fake hosts, fake sockets, test kits).
 */
export function isTestOnlyModule(path: string): boolean {
  const parts = path.split(/[\\/]/);
  if (parts.includes('node_modules')) return false;
  return parts.slice(0, -1).includes('testing') || /\.(test|bench)\.tsx?$/.test(parts.at(-1) ?? '');
}

/**
 * Fails the build when any test-only module is bundled: a fake host in the shipped client would
 * answer host commands in place of the desktop program.
 */
function noTestCode(): Plugin {
  let root = '';
  return {
    name: 'vostral-no-test-code',
    apply: 'build',
    configResolved(config) {
      root = config.root;
    },
    load(id) {
      // Virtual modules of plugins are no files of the project.
      if (id.startsWith('\0')) return null;
      const path = relative(root, id.replace(/\?.*$/, ''));
      if (path.startsWith('..') || isAbsolute(path)) return null;
      if (isTestOnlyModule(path.split(sep).join('/'))) {
        this.error(`test-only code must not be part of the build: ${path}`);
      }
      return null;
    },
  };
}

/**
 * A stylesheet's font faces with their WOFF2 sources only: the font packages offer each face as
 * WOFF2 and WOFF, and every web view the client runs in reads WOFF2, so the WOFF files would only
 * be packed into the program and never loaded.
 */
export function woff2Only(css: string): string {
  return css.replace(/,\s*url\((['"]?)[^'")]+\.woff\1\)\s*format\((['"])woff\2\)/g, '');
}

/** Packaged fonts are WOFF2 only; a WOFF file in the build means a font source was missed. */
function woff2Fonts(): Plugin {
  return {
    name: 'vostral-woff2-fonts',
    // Before the style sheet's addresses are resolved, so the WOFF files are never emitted.
    enforce: 'pre',
    transform(code, id) {
      if (!/\.css(\?|$)/.test(id) || !code.includes('.woff')) return null;
      return { code: woff2Only(code), map: null };
    },
    generateBundle(_options, bundle) {
      const woff = Object.keys(bundle).filter((file) => file.endsWith('.woff'));
      if (woff.length > 0) this.error(`fonts must be packaged as WOFF2 only: ${woff.join(', ')}`);
    },
  };
}

/**
 * The component library's class names that the scripts use and no style sheet of the build
 * defines: the library's styles are imported per component, so a component taken into use needs
 * its style sheet added too.
 */
export function undefinedLibraryClasses(scripts: readonly string[], styles: readonly string[]): string[] {
  const defined = new Set(styles.flatMap((css) => css.match(/\bm_[0-9a-f]{8}\b/g) ?? []));
  const used = new Set(scripts.flatMap((code) => code.match(/\bm_[0-9a-f]{8}\b/g) ?? []));
  return [...used].filter((name) => !defined.has(name)).sort();
}

function libraryStylesComplete(): Plugin {
  return {
    name: 'vostral-library-styles-complete',
    apply: 'build',
    generateBundle(_options, bundle) {
      const files = Object.values(bundle);
      const scripts = files.flatMap((file) => (file.type === 'chunk' ? [file.code] : []));
      const styles = files.flatMap((file) =>
        file.type === 'asset' && file.fileName.endsWith('.css') ? [String(file.source)] : [],
      );
      const missing = undefinedLibraryClasses(scripts, styles);
      if (missing.length > 0) {
        this.error(`component styles missing from foundation/shell/mantineStyles.ts for: ${missing.join(', ')}`);
      }
    },
  };
}

/** Scripts are ASCII only (see the build's output options); a wider character means it was missed. */
function asciiScripts(): Plugin {
  return {
    name: 'vostral-ascii-scripts',
    apply: 'build',
    generateBundle(_options, bundle) {
      const wide = Object.values(bundle).flatMap((file) => {
        if (file.type !== 'chunk') return [];
        const at = file.code.search(/[^\x00-\x7f]/);
        return at === -1 ? [] : [`${file.fileName} at ${JSON.stringify(file.code.slice(Math.max(0, at - 40), at + 10))}`];
      });
      if (wide.length > 0) this.error(`scripts must be ASCII only: ${wide.join(', ')}`);
    },
  };
}

/** The paths under which the static not-found page is exported; they share one body. */
export const NOT_FOUND_PAGES = ['404.html', '404/index.html', '_not-found/index.html'];

/** Writes the static not-found page (pages/not-found.html) under each of its paths. */
function notFoundPages(): Plugin {
  let source = '';
  return {
    name: 'vostral-not-found-pages',
    apply: 'build',
    configResolved(config) {
      source = join(config.root, 'pages', 'not-found.html');
    },
    generateBundle() {
      const page = readFileSync(source, 'utf8');
      for (const fileName of NOT_FOUND_PAGES) this.emitFile({ type: 'asset', fileName, source: page });
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), woff2Fonts(), asciiScripts(), libraryStylesComplete(), noInlineScripts(), noTestCode(), notFoundPages()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // WebKitGTK 2.50 runs well past this; the target only keeps the output readable by it.
    target: 'safari16',
    sourcemap: false,
    // Every asset stays a file of the local origin (no data: addresses for the page policy to judge).
    assetsInlineLimit: 0,
    // The polyfill is an inline script in index.html; WebKit supports module preload natively.
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rolldownOptions: {
      output: {
        // Plain ASCII: WebKit keeps a script's text as one byte per character when all of it is
        // Latin-1 and as two otherwise, for as long as the page lives.
        minify: { compress: true, mangle: true, codegen: { asciiOnly: true } },
      },
      input: {
        main: 'index.html',
        // The exported page of the user-profile route, served at /user/preview.
        userPreview: 'user/preview/index.html',
      },
    },
  },
});
