// The local origin's frame route: the page fetches the latest picture of a screen share from
// "/__voice/frames/<key>". With no share running it answers "no frame yet"; anything but a
// plain key, and anything but GET, is refused, and no packaged page ever answers under /__voice/.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { inPage, programForSuite } from './lib/vostral.mjs';

describe('screen-share frames on the local origin', () => {
  const app = programForSuite();

  it('answers 204 without a frame, 404 for other names and 405 for other methods', async () => {
    const [state, answers] = await inPage(
      app.session,
      `const ask = async (path, method = 'GET') => {
         const response = await fetch(path, { method, cache: 'no-store' });
         const body = await response.arrayBuffer();
         return {
           path, method, status: response.status, bytes: body.byteLength,
           cache: response.headers.get('Cache-Control'), number: response.headers.get('X-Frame-Number'),
         };
       };
       return [
         await ask('/__voice/frames/local'),
         await ask('/__voice/frames/TR_VCremote-1'),
         await ask('/__voice/frames/bad.key'),
         await ask('/__voice/frames/local/extra'),
         await ask('/__voice/frames/'),
         await ask('/__voice/other'),
         await ask('/__voice/frames/local', 'POST'),
       ];`,
    );
    assert.equal(state, 'ok', String(answers));
    const brief = answers.map(({ path, method, status, bytes, number }) => ({ path, method, status, bytes, number }));
    assert.deepEqual(brief, [
      { path: '/__voice/frames/local', method: 'GET', status: 204, bytes: 0, number: null },
      { path: '/__voice/frames/TR_VCremote-1', method: 'GET', status: 204, bytes: 0, number: null },
      { path: '/__voice/frames/bad.key', method: 'GET', status: 404, bytes: 0, number: null },
      { path: '/__voice/frames/local/extra', method: 'GET', status: 404, bytes: 0, number: null },
      { path: '/__voice/frames/', method: 'GET', status: 404, bytes: 0, number: null },
      { path: '/__voice/other', method: 'GET', status: 404, bytes: 0, number: null },
      { path: '/__voice/frames/local', method: 'POST', status: 405, bytes: 0, number: null },
    ]);
    assert.equal(answers[0].cache, 'no-store');
  });
});
