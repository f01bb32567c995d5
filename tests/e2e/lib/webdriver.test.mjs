// Checks of the WebDriver client against a stand-in driver on loopback: request shapes, answers
// and the mapping of driver errors. Needs no display and no program.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, it } from 'node:test';
import {
  BROWSER_OPTIONS_KEY,
  Driver,
  ELEMENT_KEY,
  Session,
  WebDriverError,
  elementId,
  elementReference,
  freePort,
  request,
  sessionRequest,
  startDriver,
  waitFor,
} from './webdriver.mjs';

describe('sessionRequest', () => {
  it('puts the binary and its arguments under the WebKitGTK browser options', () => {
    assert.deepEqual(sessionRequest('/opt/vostral', ['--automation']), {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: '/opt/vostral', args: ['--automation'] } } },
    });
    assert.equal(BROWSER_OPTIONS_KEY, 'webkitgtk:browserOptions');
  });

  it('keeps extra capabilities beside the browser options', () => {
    const body = sessionRequest('/bin/x', [], { pageLoadStrategy: 'none' });
    assert.equal(body.capabilities.alwaysMatch.pageLoadStrategy, 'none');
    assert.deepEqual(body.capabilities.alwaysMatch[BROWSER_OPTIONS_KEY].args, []);
  });

  it('refuses a missing binary or non-text arguments', () => {
    assert.throws(() => sessionRequest(''), TypeError);
    assert.throws(() => sessionRequest('/bin/x', ['--a', 3]), TypeError);
    assert.throws(() => sessionRequest('/bin/x', '--automation'), TypeError);
  });
});

describe('element references', () => {
  it('uses the W3C element key', () => {
    assert.equal(ELEMENT_KEY, 'element-6066-11e4-a52e-4f735466cecf');
    assert.deepEqual(elementReference('node-1'), { [ELEMENT_KEY]: 'node-1' });
    assert.deepEqual(elementReference({ [ELEMENT_KEY]: 'node-2', extra: 1 }), { [ELEMENT_KEY]: 'node-2' });
    assert.equal(elementId({ [ELEMENT_KEY]: 'node-3' }), 'node-3');
    assert.equal(elementId({ id: 'x' }), null);
    assert.throws(() => elementReference({}), TypeError);
  });
});

describe('a session against a stand-in driver', () => {
  /** @type {{method: string, url: string, body: any}[]} */
  const seen = [];
  let server;
  let url;

  before(async () => {
    server = createServer((req, res) => {
      let text = '';
      req.on('data', (chunk) => {
        text += chunk;
      });
      req.on('end', () => {
        const body = text ? JSON.parse(text) : undefined;
        seen.push({ method: req.method, url: req.url, body });
        const reply = (status, value) => {
          res.writeHead(status, { 'Content-Type': 'application/json' });
          res.end(JSON.stringify({ value }));
        };
        if (req.url === '/session' && req.method === 'POST') return reply(200, { sessionId: 's1', capabilities: { browserName: 'x' } });
        if (req.url === '/session/s1/element' && body.value === '#missing') {
          return reply(404, { error: 'no such element', message: 'nothing matches', stacktrace: '' });
        }
        if (req.url === '/session/s1/element') return reply(200, { [ELEMENT_KEY]: 'node-9' });
        if (req.url === '/session/s1/window/handles') return reply(200, ['main', 'splash']);
        if (req.url === '/session/s1/title') return reply(200, 'Vostral');
        if (req.url === '/session/s1/screenshot') return reply(200, 'iVBORw0KGgo=');
        if (req.url === '/session/s1/broken') {
          res.writeHead(500);
          return res.end('not json');
        }
        return reply(200, null);
      });
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    url = `http://127.0.0.1:${server.address().port}`;
  });

  after(() => new Promise((resolve) => server.close(resolve)));

  const fakeDriver = () => {
    const driver = Object.create(Driver.prototype);
    driver.url = url;
    driver.sessions = new Set();
    return driver;
  };

  it('sends each command with the W3C method, path and body', async () => {
    const driver = fakeDriver();
    const session = await Driver.prototype.newSession.call(driver, '/opt/vostral', ['--automation']);
    assert.ok(session instanceof Session);
    assert.equal(session.id, 's1');
    assert.deepEqual(seen.at(-1).body, sessionRequest('/opt/vostral', ['--automation']));

    assert.deepEqual(await session.executeScript('return 1', [2]), null);
    assert.deepEqual(seen.at(-1), { method: 'POST', url: '/session/s1/execute/sync', body: { script: 'return 1', args: [2] } });
    await session.executeAsyncScript('arguments[0]()');
    assert.deepEqual(seen.at(-1), { method: 'POST', url: '/session/s1/execute/async', body: { script: 'arguments[0]()', args: [] } });

    assert.deepEqual(await session.getWindowHandles(), ['main', 'splash']);
    await session.switchToWindow('splash');
    assert.deepEqual(seen.at(-1), { method: 'POST', url: '/session/s1/window', body: { handle: 'splash' } });
    assert.equal(await session.getTitle(), 'Vostral');
    await session.getUrl();
    assert.deepEqual(seen.at(-1), { method: 'GET', url: '/session/s1/url', body: undefined });

    const element = await session.findElement('#root h1');
    assert.deepEqual(seen.at(-1).body, { using: 'css selector', value: '#root h1' });
    await session.click(element);
    assert.deepEqual(seen.at(-1), { method: 'POST', url: '/session/s1/element/node-9/click', body: {} });
    await session.switchToFrame(element);
    assert.deepEqual(seen.at(-1).body, { id: { [ELEMENT_KEY]: 'node-9' } });
    await session.switchToFrame(null);
    assert.deepEqual(seen.at(-1), { method: 'POST', url: '/session/s1/frame', body: { id: null } });
    assert.equal(await session.takeScreenshot(), 'iVBORw0KGgo=');

    await session.deleteSession();
    assert.deepEqual(seen.at(-1), { method: 'DELETE', url: '/session/s1', body: undefined });
    assert.equal(driver.sessions.size, 0);
    const count = seen.length;
    await session.deleteSession();
    assert.equal(seen.length, count, 'a second delete sends nothing');
  });

  it('turns a driver error into a WebDriverError with its code and message', async () => {
    const session = new Session(fakeDriver(), 's1', {});
    await assert.rejects(session.findElement('#missing'), (error) => {
      assert.ok(error instanceof WebDriverError);
      assert.equal(error.error, 'no such element');
      assert.equal(error.driverMessage, 'nothing matches');
      assert.equal(error.status, 404);
      assert.match(error.message, /^no such element: nothing matches/);
      return true;
    });
    await assert.rejects(request(url, 'GET', '/session/s1/broken'), (error) => {
      assert.equal(error.error, 'invalid answer');
      assert.match(error.message, /HTTP 500: not json/);
      return true;
    });
  });

  it('reports a driver that does not answer', async () => {
    const port = await freePort();
    await assert.rejects(request(`http://127.0.0.1:${port}`, 'GET', '/status'), (error) => {
      assert.equal(error.error, 'connection failed');
      return true;
    });
  });
});

describe('startDriver', () => {
  it('reports a driver program that cannot be started', async () => {
    await assert.rejects(startDriver({ binary: '/nonexistent/WebKitWebDriver' }), /cannot start \/nonexistent\/WebKitWebDriver/);
  });

  it('reports a driver that exits before it is ready', async () => {
    await assert.rejects(startDriver({ binary: 'false', timeoutMs: 5_000 }), /false exited \(1\) before it was ready/);
  });
});

describe('waitFor', () => {
  it('answers the first truthy value and names what it waited for on timeout', async () => {
    let n = 0;
    assert.equal(await waitFor(() => (++n >= 3 ? 'ok' : false), { intervalMs: 1 }), 'ok');
    await assert.rejects(
      waitFor(() => { throw new Error('still closed'); }, { timeoutMs: 30, intervalMs: 5, what: 'the window' }),
      /waiting for the window: still closed/,
    );
  });
});
