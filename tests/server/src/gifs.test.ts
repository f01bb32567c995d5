import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';

import { GIF_CATALOGUE, searchCatalogue } from './gifs.ts';
import { makeIdentity, TestServer } from './testSupport.ts';

let server: TestServer;
let token: string;
before(async () => {
  server = await TestServer.start();
});
after(() => server.stop());
beforeEach(async () => {
  await server.control('POST', '/reset');
  [token] = (await server.members(makeIdentity('alice'))) as [string];
});

const gifs = (path: string) => server.api('GET', path, { token });

test('the catalogue holds 100 GIFs with unique ids and sizes', () => {
  assert.equal(GIF_CATALOGUE.length, 100);
  assert.equal(new Set(GIF_CATALOGUE.map((g) => g.id)).size, 100);
  assert.equal(new Set(GIF_CATALOGUE.map((g) => g.altText)).size, 100);
});

test('trending pages through the catalogue in order, 20 at a time', async () => {
  const first = await gifs('/api/gifs/trending?page=1&per_page=20');
  assert.equal(first.status, 200);
  assert.equal(first.body.results.length, 20);
  assert.equal(first.body.hasMore, true);
  assert.deepEqual(first.body.results[0], {
    id: 'klipy-1',
    altText: 'cat dancing',
    gifUrl: `${server.url}/gifs/media/klipy-1-preview.png`,
    gifFullUrl: `${server.url}/gifs/media/klipy-1.png`,
    gifWidth: 200,
    gifHeight: 200,
  });
  const last = await gifs('/api/gifs/trending?page=5&per_page=20');
  assert.deepEqual(last.body.results.map((g: { id: string }) => g.id).slice(-1), ['klipy-100']);
  assert.equal(last.body.hasMore, false);
  assert.deepEqual((await gifs('/api/gifs/trending?page=6&per_page=20')).body, { results: [], hasMore: false });
});

test('search finds GIFs holding every word of the query, in any letter case', async () => {
  const table: [string, string[]][] = [
    ['dog', GIF_CATALOGUE.filter((g) => g.altText.startsWith('dog ')).map((g) => g.id)],
    ['DOG  dancing', ['klipy-11']],
    ['high five', GIF_CATALOGUE.filter((g) => g.altText.endsWith('high five')).map((g) => g.id)],
    ['unicorn', []],
    ['   ', []],
  ];
  for (const [query, ids] of table) {
    assert.deepEqual(searchCatalogue(query).map((g) => g.id), ids, query);
  }
  const answer = await gifs(`/api/gifs/search?q=${encodeURIComponent('dog')}&page=1&per_page=20`);
  assert.deepEqual(answer.body.results.map((g: { altText: string }) => g.altText.split(' ')[0]), Array(10).fill('dog'));
  assert.equal(answer.body.hasMore, false);
});

test('bad paging, a missing session and a server without GIFs are refused', async () => {
  assert.equal((await gifs('/api/gifs/trending?page=0&per_page=20')).status, 400);
  assert.equal((await gifs('/api/gifs/trending?page=1&per_page=500')).status, 400);
  assert.equal((await server.api('GET', '/api/gifs/trending?page=1&per_page=20')).status, 401);
  await server.control('POST', '/seed', { gifEnabled: false });
  assert.equal((await gifs('/api/gifs/trending?page=1&per_page=20')).status, 404);
});

test('the pictures are served without a session at each GIF\'s size, the preview at half of it', async () => {
  const size = async (path: string) => {
    const answer = await fetch(server.url + path);
    assert.equal(answer.status, 200, path);
    assert.equal(answer.headers.get('content-type'), 'image/png');
    const png = Buffer.from(await answer.arrayBuffer());
    return [png.readUInt32BE(16), png.readUInt32BE(20)];
  };
  assert.deepEqual(await size('/gifs/media/klipy-3.png'), [250, 300]);
  assert.deepEqual(await size('/gifs/media/klipy-3-preview.png'), [125, 150]);
  assert.equal((await fetch(`${server.url}/gifs/media/klipy-101.png`)).status, 404);
  assert.equal((await fetch(`${server.url}/gifs/media/other.png`)).status, 404);
});

test('a slow answer for one query is scripted through the control port', async () => {
  await server.control('POST', '/script', { method: 'GET', path: '/api/gifs/search?q=do&*', delayMs: 300, times: 1 });
  let started = Date.now();
  await gifs('/api/gifs/search?q=dog&page=1&per_page=20');
  assert.ok(Date.now() - started < 250, 'another query is not slowed');
  started = Date.now();
  const slow = await gifs('/api/gifs/search?q=do&page=1&per_page=20');
  assert.ok(Date.now() - started >= 290, 'the scripted query waited');
  assert.equal(slow.status, 200);
});
