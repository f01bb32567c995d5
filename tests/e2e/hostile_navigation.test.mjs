// The main window stays on its page whatever address the page sends its top frame to: about:,
// data:, blob:, file:, javascript: and unknown schemes are refused, web addresses go to the
// desktop's browser as before, and the page that was showing keeps running (its state is intact).
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { openedAddresses, programForSuite, remoteSite, switchToLabel } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

// What the host says when it keeps a window on its page.
const refusals = (output) => output.split('\n').filter((line) => line.includes('on its page: refused navigation to')).length;

describe('navigation lock of the main window', () => {
  const app = programForSuite();

  // [what, script, whether the host is asked] (the web view itself refuses a page's file: address
  // before the host hears of it; the host would refuse it too).
  const CASES = [
    ['about:blank', "location = 'about:blank';", true],
    ['about:srcdoc', "location.href = 'about:srcdoc';", true],
    ['data:', "location.href = 'data:text/html,x';", true],
    ['blob:', "location = URL.createObjectURL(new Blob(['<p>away</p>'], { type: 'text/html' }));", true],
    ['file:', "location = 'file:///etc/hostname';", false],
    ['an unknown scheme', "location = 'x-unknown:somewhere';", true],
    ['another host of the local scheme', "location = 'vostral://elsewhere/';", true],
  ];

  for (const [what, navigate, asksHost] of CASES) {
    it(`keeps the window on its page when the page goes to ${what}`, async () => {
      const { session, program } = app;
      await switchToLabel(session, 'main');
      const before = refusals(program.output);
      const marker = `kept-${Math.random()}`;
      await session.executeScript(`window.__navigationMarker = arguments[0]; ${navigate}`, [marker]);
      if (!asksHost) {
        // The page starts its navigation in a task of its own; once a later task has run, it has
        // been started or refused. A refused navigation the host is asked about comes next, so
        // its refusal shows that everything before it has been decided.
        await session.executeAsyncScript('const done = arguments[0]; setTimeout(done, 0);');
        await session.executeScript("location = 'about:blank';");
      }
      await waitFor(() => refusals(program.output) > before, { what: `the refusal of ${what}` });
      assert.match(await session.getUrl(), /^vostral:\/\/localhost\//);
      // The same document, not a reload of it.
      assert.equal(await session.executeScript('return window.__navigationMarker;'), marker);
      assert.ok(await session.executeScript("return !!document.querySelector('#root')?.childElementCount;"));
    });
  }

  it('a javascript: address does not replace the page', async () => {
    const { session } = app;
    await switchToLabel(session, 'main');
    const marker = `kept-${Math.random()}`;
    await session.executeScript(`window.__navigationMarker = arguments[0]; location = 'javascript:"replaced"';`, [marker]);
    // Run after it in the page's own task order: by then a replacement would have happened.
    await session.executeAsyncScript('const done = arguments[0]; setTimeout(() => setTimeout(done, 0), 0);');
    assert.match(await session.getUrl(), /^vostral:\/\/localhost\//);
    assert.equal(await session.executeScript('return window.__navigationMarker;'), marker);
    assert.ok(await session.executeScript("return !!document.querySelector('#root')?.childElementCount;"));
  });

  it('still hands web addresses to the desktop', async () => {
    const { session } = app;
    await switchToLabel(session, 'main');
    const site = await remoteSite({ '/away.html': '<p>away</p>' });
    try {
      const target = `${site.url}/away.html`;
      await session.executeScript('location.href = arguments[0];', [target]);
      await waitFor(() => openedAddresses().includes(target), { what: 'the web address to go to xdg-open' });
      assert.match(await session.getUrl(), /^vostral:\/\/localhost\//);
    } finally {
      await site.close();
    }
  });
});
