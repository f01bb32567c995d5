// Starts the installed program (VOSTRAL_BINARY) under automation and writes what
// "plugin:app|bundle_type" answers in the main window to the file OUTPUT, as JSON: ["ok","deb"]
// for the package. (A file, because the session's services print to the same standard output.)
// Runs inside scripts/headless.sh; needs WebKitWebDriver (webkit2gtk-driver, a test tool only).
//
//   node tests/package/bundle-type.mjs OUTPUT
import { writeFileSync } from 'node:fs';

import { invoke, launch, mainShown } from '../e2e/lib/vostral.mjs';

const output = process.argv[2];
if (!output) throw new Error('usage: node bundle-type.mjs OUTPUT');

const app = await launch();
try {
  await mainShown(app.session);
  const answer = await invoke(app.session, 'plugin:app|bundle_type');
  writeFileSync(output, `${JSON.stringify(answer)}\n`);
} finally {
  await app.driver.stop();
  await app.program.stop();
}
