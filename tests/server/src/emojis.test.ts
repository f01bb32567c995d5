import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';

import { makeIdentity, TestServer } from './testSupport.ts';

let server: TestServer;
before(async () => {
  server = await TestServer.start();
});
after(() => server.stop());
beforeEach(() => server.control('POST', '/reset'));

// The smallest lossless WebP: one transparent pixel.
const WEBP = Buffer.from('UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==', 'base64');
const PNG = Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex');

function upload(token: string, name: string, bytes: Buffer, fileName = `${name}.webp`, type = 'image/webp') {
  const form = new FormData();
  form.append('name', name);
  form.append('file', new File([bytes], fileName, { type }));
  return fetch(`${server.url}/emojis`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: form });
}

async function emojis(token: string, version = '') {
  return (await server.api('GET', `/emojis?v=${version}`, { token })).body as { upToDate: boolean; version: string; emojis?: { id: string; name: string; url: string }[] };
}

test('an upload is recorded as received, listed under a new version, served, and announced', async () => {
  const [ownerToken] = await server.members(makeIdentity('owner'));
  const before = await emojis(ownerToken!);
  const socket = await server.socket(ownerToken!);
  const answer = await upload(ownerToken!, 'party', WEBP);
  assert.equal(answer.status, 200);
  await socket.next('EMOJIS_UPDATED');
  const after = await emojis(ownerToken!, before.version);
  assert.equal(after.upToDate, false);
  assert.notEqual(after.version, before.version);
  assert.deepEqual(after.emojis!.map((e) => e.name), ['party']);
  assert.equal((await emojis(ownerToken!, after.version)).upToDate, true);

  const file = await fetch(server.url + after.emojis![0]!.url);
  assert.equal(file.headers.get('content-type'), 'image/webp');
  assert.deepEqual(Buffer.from(await file.arrayBuffer()), WEBP);
  const state = await server.control('GET', '/state');
  assert.deepEqual(state.content.emojiUploads, [
    { name: 'party', fileName: 'party.webp', fileType: 'image/webp', size: WEBP.length, headHex: WEBP.subarray(0, 16).toString('hex'), headText: 'RIFF\u001a\u0000\u0000\u0000WEBP' },
  ]);
});

test('refusals: a name outside the rule, a taken name, and bytes that are not WebP whatever the file says', async () => {
  const [ownerToken] = await server.members(makeIdentity('owner'));
  assert.equal((await upload(ownerToken!, 'party', WEBP)).status, 200);
  const cases: [string, Buffer, number, RegExp][] = [
    ['Party', WEBP, 400, /a-z/],
    ['', WEBP, 400, /a-z/],
    ['a'.repeat(33), WEBP, 400, /a-z/],
    ['party', WEBP, 400, /already exists/],
    ['png_named_webp', PNG, 400, /must be a WebP/],
  ];
  for (const [name, bytes, status, error] of cases) {
    const answer = await upload(ownerToken!, name, bytes);
    assert.equal(answer.status, status, name);
    assert.match(((await answer.json()) as { error: string }).error, error, name);
  }
  assert.equal((await emojis(ownerToken!)).emojis!.length, 1);
});

test('deleting needs manage_emojis (403), moves the version on and removes the picture', async () => {
  const [ownerToken, memberToken] = await server.members(makeIdentity('owner'), makeIdentity('member'));
  const { id, url } = (await (await upload(ownerToken!, 'party', WEBP)).json()) as { id: string; url: string };
  assert.equal((await upload(memberToken!, 'mine', WEBP)).status, 403);
  assert.equal((await server.api('DELETE', `/emojis/${id}`, { token: memberToken! })).status, 403);
  const version = (await emojis(ownerToken!)).version;
  assert.equal((await server.api('DELETE', `/emojis/${id}`, { token: ownerToken! })).status, 200);
  const after = await emojis(ownerToken!, version);
  assert.equal(after.upToDate, false);
  assert.deepEqual(after.emojis, []);
  assert.equal((await fetch(server.url + url)).status, 404);
  assert.equal((await server.api('DELETE', `/emojis/${id}`, { token: ownerToken! })).status, 404);
});
