// The host's room engine joins and leaves a real media server a hundred times (the C++ test
// VoiceEngineSoak in host/voice), in the build the program is made from and, when it is there,
// in the sanitizer build, whose leak check at exit covers the engine's own memory. This file
// only starts the media server and hands its address and key to that test.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startMediaServer } from './lib/mediaServer.mjs';

const repoDir = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = process.env.VOSTRAL_BUILD_DIR ?? resolve(repoDir, 'build');
const builds = [
  { name: 'build', binary: resolve(buildDir, 'host/voice/vostral_voice_tests'), env: {} },
  {
    name: 'sanitizer build',
    binary: resolve(repoDir, 'build-asan/host/voice/vostral_voice_tests'),
    // The room library's own per-call memory is not ours to answer for (see the file).
    env: { LSAN_OPTIONS: `suppressions=${resolve(repoDir, 'host/voice/lsan_room_library.supp')}:print_suppressions=0` },
  },
];

let media;
before(async () => {
  media = await startMediaServer();
}, { timeout: 40 * 60_000 });
after(() => media?.stop());

/** Runs the soak test of one build; answers its exit code and output. */
function runSoak(binary, env) {
  return new Promise((done, fail) => {
    const child = spawn(binary, ['--gtest_filter=VoiceEngineSoak.*', '--gtest_brief=0'], {
      env: {
        ...process.env,
        ...env,
        VOSTRAL_TEST_MEDIA_URL: media.url,
        VOSTRAL_TEST_MEDIA_KEY: media.apiKey,
        VOSTRAL_TEST_MEDIA_SECRET: media.apiSecret,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    for (const stream of [child.stdout, child.stderr]) stream.setEncoding('utf8').on('data', (chunk) => (output += chunk));
    child.once('error', fail);
    child.once('exit', (code, signal) => done({ code, signal, output }));
  });
}

for (const { name, binary, env } of builds) {
  test(`a hundred joins and leaves leave no handle and no thread behind (${name})`, { timeout: 15 * 60_000 }, async (t) => {
    if (!existsSync(binary)) {
      // The build is made by the build step; the sanitizer build only where the test command made it.
      if (name === 'build') assert.fail(`not built: ${binary}`);
      t.skip(`not built: ${binary}`);
      return;
    }
    const { code, signal, output } = await runSoak(binary, env);
    const figures = output.split('\n').filter((line) => line.startsWith('[soak]'));
    for (const line of figures) t.diagnostic(line);
    assert.equal(code, 0, `exit ${code ?? signal}\n${output.slice(-8000)}`);
    assert.match(output, /\[ {2}PASSED {2}\] 1 test/, output.slice(-4000));
    assert.equal(figures.length, 1, 'the test ran (not skipped)');
  });
}
