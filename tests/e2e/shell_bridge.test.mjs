// The command bridge and the per-window permissions, driven from the real program's pages.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { waitFor } from './lib/webdriver.mjs';
import { invoke, invokeAll, launch, mainShown, openedAddresses, remoteSite, switchToLabel } from './lib/vostral.mjs';

const ACL = (name) => ['err', `Command ${name} not allowed by ACL`];
const NOT_FOUND = (name) => ['err', `Command ${name} not found`];

// Framework command names and what each window answers. "granted" names that no facility
// implements answer "not found"; names without a grant for the window answer the ACL refusal.
const MATRIX = [
  // name, main, logbrowser
  ['plugin:app|version', ['ok', '1.12.2'], ['ok', '1.12.2']],
  ['plugin:app|name', ['ok', 'Vostral'], ['ok', 'Vostral']],
  ['plugin:app|identifier', ['ok', 'k-tarn.vostral'], ['ok', 'k-tarn.vostral']],
  ['plugin:app|bundle_type', ['ok', null], ['ok', null]],
  ['plugin:autostart|is_enabled', ['ok', false], 'acl'],
  ['plugin:updater|download', 'acl', 'acl'],
  ['plugin:updater|install', 'acl', 'acl'],
  ['plugin:log|log', 'acl', 'acl'],
  ['plugin:webview|internal_toggle_devtools', 'missing', 'missing'],
  ['plugin:window|is_visible', 'missing', 'missing'],
  ['plugin:window|set_fullscreen', null, 'acl'],
  ['plugin:shell|open', null, 'acl'],
  ['plugin:autostart|enable', null, 'acl'],
  ['plugin:updater|check', null, 'acl'],
  ['plugin:updater|download_and_install', null, 'acl'],
];

function expected(name, outcome) {
  if (outcome === 'acl') return ACL(name);
  if (outcome === 'missing') return NOT_FOUND(name);
  return outcome;
}

describe('command bridge', () => {
  let app;
  let site;

  before(async () => {
    app = await launch();
    site = await remoteSite({
      // A frame of another origin that would try the bridge directly, with and without a guessed token
      // (the page policy keeps it from loading at all).
      '/frame.html': `<!doctype html><script>
        (async () => {
          const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vostral;
          const result = { hasBridgeGlobal: typeof window.__VOSTRAL__ !== 'undefined', hasHandler: !!handler, answers: [] };
          if (handler) {
            for (const message of [
              { cmd: 'plugin:app|version', args: {} },
              { cmd: 'open_log_browser', args: {} },
              { token: 'a'.repeat(64), cmd: 'plugin:app|version', args: {} },
              { shell: 'drag' },
            ]) {
              // The host's JSON answer comes back as the post's error text (see bridge.js).
              let text;
              try { text = await handler.postMessage(JSON.stringify(message)); }
              catch (e) { text = e && typeof e.message === 'string' ? e.message : String(e); }
              try { result.answers.push(JSON.parse(text)); }
              catch (e) { result.answers.push({ thrown: String(text) }); }
            }
          }
          parent.postMessage(result, '*');
        })();
      </script>`,
      '/page.html': '<!doctype html><title>remote</title><p>remote page</p>',
    });
    await mainShown(app.session);
  });

  after(async () => {
    await app?.driver.stop();
    await app?.program.stop();
    await site?.close();
  });

  it('answers the router texts exactly', async () => {
    const results = await invokeAll(app.session, [
      ['no_such_command', {}],
      ['Open_log_browser', {}],
      ['open_log_browser ', {}],
      ['plugin:shell|open', {}],
      ['plugin:shell|open', { path: 42 }],
      ['plugin:window|set_fullscreen', { value: 'yes' }],
    ]);
    assert.deepEqual(results, [
      NOT_FOUND('no_such_command'),
      NOT_FOUND('Open_log_browser'),
      NOT_FOUND('open_log_browser '),
      ['err', 'invalid args `path` for command `open`: command open missing required key path'],
      ['err', 'invalid args `path` for command `open`: invalid type: integer `42`, expected a string'],
      ['err', 'invalid args `value` for command `set_fullscreen`: invalid type: string "yes", expected a boolean'],
    ]);
  });

  it('holds the permission matrix in the main window', async () => {
    await switchToLabel(app.session, 'main');
    const rows = MATRIX.filter(([, main]) => main !== null);
    const results = await invokeAll(app.session, rows.map(([name]) => [name, {}]));
    assert.deepEqual(results, rows.map(([name, main]) => expected(name, main)));
  });

  it('refuses shell-open addresses outside the rule and opens the rest', async () => {
    const results = await invokeAll(app.session, [
      ['plugin:shell|open', { path: 'https://' }],
      ['plugin:shell|open', { path: 'file:///etc/passwd' }],
      ['plugin:shell|open', { path: 'https://example.org/docs?q=1' }],
      ['plugin:shell|open', { path: 'mailto:someone@example.org' }],
    ]);
    const refusal = ['err', 'Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+'];
    assert.deepEqual(results, [refusal, refusal, ['ok', null], ['ok', null]]);
    // Each address is opened by a process of its own, so they may come in either order.
    const opened = await waitFor(() => {
      const lines = openedAddresses();
      return lines.includes('mailto:someone@example.org') && lines.includes('https://example.org/docs?q=1') && lines;
    }, { what: 'both addresses at the xdg-open stub' });
    assert.ok(!opened.some((line) => line.startsWith('file:') || line === 'https://'));
  });

  it('gives a cross-origin frame nothing: the page policy refuses it, and a caller without the token gets only the ACL refusal', async () => {
    await switchToLabel(app.session, 'main');
    const handlesBefore = (await app.session.getWindowHandles()).length;
    const refused = await app.session.executeAsyncScript(
      `const [src, done] = arguments;
       document.addEventListener('securitypolicyviolation', (e) => done({ directive: e.effectiveDirective }), { once: true });
       window.addEventListener('message', (event) => done({ loaded: event.data }), { once: true });
       const frame = document.createElement('iframe');
       frame.src = src;
       document.body.appendChild(frame);`,
      [`${site.url}/frame.html`],
    );
    assert.deepEqual(refused, { directive: 'frame-src' });

    // What the frame would have tried, posted to the window's handler without this run's token.
    const result = await app.session.executeAsyncScript(`const done = arguments[0];
      (async () => {
        const handler = window.webkit.messageHandlers.vostral;
        const answers = [];
        for (const message of [
          { cmd: 'plugin:app|version', args: {} },
          { cmd: 'open_log_browser', args: {} },
          { token: 'a'.repeat(64), cmd: 'plugin:app|version', args: {} },
          { shell: 'drag' },
        ]) {
          let text;
          try { text = await handler.postMessage(JSON.stringify(message)); }
          catch (e) { text = e && typeof e.message === 'string' ? e.message : String(e); }
          try { answers.push(JSON.parse(text)); }
          catch (e) { answers.push({ thrown: String(text) }); }
        }
        return answers;
      })().then(done, (e) => done([{ error: String(e) }]));`);
    assert.deepEqual(result, [
      { ok: false, error: 'Command plugin:app|version not allowed by ACL' },
      { ok: false, error: 'Command open_log_browser not allowed by ACL' },
      { ok: false, error: 'Command plugin:app|version not allowed by ACL' },
      { ok: false, error: 'Command  not allowed by ACL' },
    ]);
    const handles = await app.session.getWindowHandles();
    assert.ok(handles.length <= handlesBefore, 'no window was opened');
  });

  it('keeps the top frame on the local origin and hands web links to the desktop', async () => {
    await switchToLabel(app.session, 'main');
    const target = `${site.url}/page.html`;
    await app.session.executeScript('window.location.href = arguments[0];', [target]);
    await waitFor(() => openedAddresses().includes(target), { what: 'the navigation to go to xdg-open' });
    assert.match(await app.session.getUrl(), /^vostral:\/\/localhost\//);

    const handlesBefore = (await app.session.getWindowHandles()).length;
    const blank = `${site.url}/page.html?blank`;
    await app.session.executeScript(
      `const a = document.createElement('a'); a.href = arguments[0]; a.target = '_blank'; a.textContent = 'out';
       a.id = 'out-link'; a.style.cssText = 'position:fixed;top:0;left:0;z-index:2147483647;background:#fff'; document.body.appendChild(a);`,
      [blank],
    );
    await app.session.click(await app.session.findElement('#out-link'));
    await waitFor(() => openedAddresses().includes(blank), { what: 'the _blank link to go to xdg-open' });
    assert.match(await app.session.getUrl(), /^vostral:\/\/localhost\//);
    assert.equal((await app.session.getWindowHandles()).length, handlesBefore, 'no window was opened');
  });

  it('serves pages under a policy that forbids inline script', async () => {
    await switchToLabel(app.session, 'main');
    const result = await app.session.executeAsyncScript(`const done = arguments[0];
      (async () => {
        const response = await fetch('/index.html');
        const inline = document.createElement('script');
        inline.textContent = 'window.__inlineRan = true;';
        document.head.appendChild(inline);
        const splash = await fetch('/splash.html');
        return {
          policy: response.headers.get('Content-Security-Policy'),
          type: response.headers.get('Content-Type'),
          inlineRan: window.__inlineRan === true,
          splashType: splash.headers.get('Content-Type'),
          splashHasScript: /<script/i.test(await splash.text()),
          fallbackType: (await fetch('/some/client/route')).headers.get('Content-Type'),
        };
      })().then(done, (e) => done({ error: String(e) }));`);
    assert.deepEqual(result, {
      policy: "script-src 'self' 'wasm-unsafe-eval'; object-src 'none'; base-uri 'none'; frame-src 'self'; child-src 'self'",
      type: 'text/html',
      inlineRan: false,
      splashType: 'text/html',
      splashHasScript: false,
      fallbackType: 'text/html',
    });
  });

  it('grants notifications in the main window without a prompt', async () => {
    await switchToLabel(app.session, 'main');
    assert.equal(await app.session.executeScript('return Notification.permission;'), 'granted');
    // Asking again from a click answers at once, without a prompt.
    await app.session.executeScript(`
      const button = document.createElement('button');
      button.id = 'ask-notify';
      button.textContent = 'ask';
      button.style.cssText = 'position:fixed;top:0;left:0;z-index:2147483647';
      button.onclick = () => Notification.requestPermission().then((p) => { window.__asked = p; });
      document.body.appendChild(button);`);
    await app.session.click(await app.session.findElement('#ask-notify'));
    const asked = await waitFor(() => app.session.executeScript('return window.__asked || null;'), { what: 'the answer' });
    assert.equal(asked, 'granted');
  });

  it('opens one Log Browser window and holds its narrower grants', async () => {
    await switchToLabel(app.session, 'main');
    assert.deepEqual(await invoke(app.session, 'open_log_browser'), ['ok', null]);
    await switchToLabel(app.session, 'logbrowser');
    assert.equal(await app.session.getTitle(), 'Vostral');
    assert.match(await app.session.getUrl(), /^vostral:\/\/localhost\/$/);

    const rows = MATRIX.filter(([, , browser]) => browser !== null);
    const results = await invokeAll(app.session, rows.map(([name]) => [name, {}]));
    assert.deepEqual(results, rows.map(([name, , browser]) => expected(name, browser)));

    // A second call focuses the open window instead of making another.
    assert.deepEqual(await invoke(app.session, 'open_log_browser'), ['ok', null]);
    assert.equal((await app.session.getWindowHandles()).length, 2);
  });
});
