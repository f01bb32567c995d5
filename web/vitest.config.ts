import { availableParallelism } from 'node:os';
import { defineConfig, mergeConfig } from 'vitest/config';
import viteConfig from './vite.config.ts';

// Components (.test.tsx) run in a simulated page (happy-dom); plain logic (.test.ts) runs in Node,
// where each file starts in a fraction of the time. A logic test whose code reads the page
// (document, window, localStorage, directly or through the modules it imports) names the page
// environment in its first line: `// @vitest-environment happy-dom`.
export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      exclude: ['**/node_modules/**', '**/dist/**'],
      // One worker per core: vitest's default leaves a core to its main process, which mostly waits.
      maxWorkers: availableParallelism(),
      // A deadline for a test that hangs, not a measure of speed: on a machine busy with other
      // work the heaviest tests (the outbox under random faults, the 5,000-profile cache) take
      // several times their usual second or two, and vitest's 5 s default failed them there.
      testTimeout: 60_000,
      hookTimeout: 60_000,
      projects: [
        {
          extends: true,
          test: {
            name: 'logic',
            include: ['**/*.test.ts'],
            exclude: ['**/node_modules/**', '**/dist/**', '**/*.built.test.ts'],
            environment: 'node',
          },
        },
        {
          extends: true,
          test: {
            name: 'components',
            include: ['**/*.test.tsx'],
            environment: 'happy-dom',
            // The icon set and the component library are thousands of small modules that every
            // test file would load again; bundled once, each file loads one.
            deps: {
              optimizer: { client: { enabled: true, include: ['@tabler/icons-react', '@mantine/core', '@mantine/hooks'] } },
            },
          },
        },
        // Tests of the modules the C build makes (the noise suppressor's): `npm run test:built`,
        // after scripts/build.sh, so that `npm test` needs nothing but the web project.
        { extends: true, test: { name: 'built', include: ['**/*.built.test.ts'], environment: 'node' } },
      ],
    },
  }),
);
