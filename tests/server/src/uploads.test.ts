import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';

import { storedExtension } from './uploads.ts';
import { makeIdentity, TestServer } from './testSupport.ts';

let server: TestServer;
before(async () => {
  server = await TestServer.start();
});
after(() => server.stop());
beforeEach(() => server.control('POST', '/reset'));

function upload(token: string | null, form: FormData) {
  return fetch(`${server.url}/upload`, {
    method: 'POST',
    headers: token === null ? {} : { Authorization: `Bearer ${token}` },
    body: form,
  });
}

function formWith(bytes: Uint8Array, name: string, type: string): FormData {
  const form = new FormData();
  form.append('file', new File([bytes], name, { type }));
  return form;
}

test('a member uploads a file and finds it in the upload store under the answered address', async () => {
  const [token] = await server.members(makeIdentity('alice'));
  const bytes = new Uint8Array([1, 2, 3, 250]);
  const answer = await upload(token!, formWith(bytes, 'holiday photo.JPG', 'image/jpeg'));
  assert.equal(answer.status, 200);
  const { url } = (await answer.json()) as { url: string };
  assert.match(url, /^\/uploads\/media\/[0-9a-f-]{36}\.jpg$/);

  const file = await fetch(server.url + url, { headers: { Authorization: `Bearer ${token}` } });
  assert.equal(file.status, 200);
  assert.equal(file.headers.get('content-type'), 'image/jpeg');
  assert.deepEqual([...new Uint8Array(await file.arrayBuffer())], [...bytes]);

  const second = (await (await upload(token!, formWith(bytes, 'holiday photo.JPG', 'image/jpeg'))).json()) as { url: string };
  assert.notEqual(second.url, url, 'every upload gets a fresh name');

  const { entries } = await server.control('GET', '/log?since=0');
  const logged = entries.find((e: { path: string }) => e.path === '/upload');
  assert.deepEqual(logged.body, { multipart: true, bytes: logged.body.bytes });
});

test('uploads need a session, a membership and a "file" field', async () => {
  const [token] = await server.members(makeIdentity('alice'));
  const outsider = makeIdentity('mallory');
  const { token: outsiderToken } = await server.control('POST', '/tokens/issue', { publicKey: outsider.publicKey });
  const file = () => formWith(new Uint8Array([1]), 'a.png', 'image/png');

  assert.equal((await upload(null, file())).status, 401);
  assert.equal((await upload(outsiderToken, file())).status, 403);

  const noFile = new FormData();
  noFile.append('other', 'x');
  const missing = await upload(token!, noFile);
  assert.equal(missing.status, 400);
  assert.match(((await missing.json()) as { error: string }).error, /file/);

  const json = await fetch(`${server.url}/upload`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: '{}',
  });
  assert.equal(json.status, 400);
});

test('scripted refusals answer in the three shapes a client must tell apart', async () => {
  const [token] = await server.members(makeIdentity('alice'));
  await server.control('POST', '/script', {
    rules: [
      { method: 'POST', path: '/upload', status: 413, body: { error: 'File too large' }, times: 1 },
      { method: 'POST', path: '/upload', status: 500, body: {}, times: 1 },
      { method: 'POST', path: '/upload', status: 502, body: '<html>Bad gateway</html>', headers: { 'Content-Type': 'text/html' }, times: 1 },
    ],
  });
  const file = () => formWith(new Uint8Array([1]), 'a.png', 'image/png');
  const first = await upload(token!, file());
  assert.equal(first.status, 413);
  assert.deepEqual(await first.json(), { error: 'File too large' });
  const second = await upload(token!, file());
  assert.equal(second.status, 500);
  assert.deepEqual(await second.json(), {});
  const third = await upload(token!, file());
  assert.equal(third.status, 502);
  assert.equal(third.headers.get('content-type'), 'text/html');
  assert.equal((await upload(token!, file())).status, 200);
});

test('a stored file keeps a known extension of its name, else takes its type\'s', () => {
  const table: [string, string, string][] = [
    ['cat.png', 'image/png', 'png'],
    ['CLIP.MP4', 'video/mp4', 'mp4'],
    ['pasted', 'image/png', 'png'],
    ['image.heic', 'image/webp', 'webp'],
    ['notes', '', 'bin'],
    ['x.webm', 'application/octet-stream', 'webm'],
  ];
  for (const [name, type, extension] of table) assert.equal(storedExtension(name, type), extension, `${name} ${type}`);
});
