import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';
import { inflateSync } from 'node:zlib';

import { checkerboardPng, musicLinkItem, PROXIED_PICTURE, watchLinkVideoId } from './media.ts';
import { makeIdentity, TestServer } from './testSupport.ts';

let server: TestServer;
before(async () => {
  server = await TestServer.start();
});
after(() => server.stop());
beforeEach(() => server.control('POST', '/reset'));

/** A raw GET on the client port: status, headers and the body's bytes. */
async function get(path: string, headers: Record<string, string> = {}) {
  const response = await fetch(server.url + path, { headers });
  return { status: response.status, headers: response.headers, bytes: Buffer.from(await response.arrayBuffer()) };
}

async function lastLogged(path: string) {
  const { entries } = await server.control('GET', '/log?since=0');
  return entries.filter((e: { kind: string; path: string }) => e.kind === 'http' && e.path === path).at(-1);
}

test('the fixed picture is a PNG of the stated size whose rows inflate completely', () => {
  const png = checkerboardPng(10, 3);
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.equal(png.readUInt32BE(16), 10);
  assert.equal(png.readUInt32BE(20), 3);
  const idatLength = png.readUInt32BE(33);
  assert.equal(png.toString('ascii', 37, 41), 'IDAT');
  assert.equal(inflateSync(png.subarray(41, 41 + idatLength)).length, 3 * (1 + 10 * 3));
  assert.equal(png.toString('ascii', png.length - 8, png.length - 4), 'IEND');
});

test('the stand-ins read canonical video links and music links', () => {
  const table: [string | null, string | null][] = [
    ['https://www.youtube.com/watch?v=dQw4w9WgXcQ', 'dQw4w9WgXcQ'],
    ['https://www.youtube.com/watch?v=short', null],
    ['https://www.youtube.com/shorts/dQw4w9WgXcQ', null],
    ['not a url', null],
    [null, null],
  ];
  for (const [input, id] of table) assert.equal(watchLinkVideoId(input), id, String(input));
  assert.deepEqual(musicLinkItem('https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC'), {
    type: 'track',
    id: '4uLU6hMCjMI75M1A2tKUQC',
  });
  assert.deepEqual(musicLinkItem('https://open.spotify.com/intl-pt-br/album/4uLU6hMCjMI75M1A2tKUQC?si=x'), {
    type: 'album',
    id: '4uLU6hMCjMI75M1A2tKUQC',
  });
  assert.equal(musicLinkItem('https://open.spotify.com/user/4uLU6hMCjMI75M1A2tKUQC'), null);
});

test('upload-store files need the bearer token and come with their length and type', async () => {
  const [token] = await server.members(makeIdentity('alice'));
  const seeded = await server.control('POST', '/uploads', {
    files: [
      { name: 'cat.png' },
      { name: 'clip.mp4', size: 300_000 },
      { name: 'note.bin', base64: 'AQID' },
      { name: 'wide.png', width: 600, height: 400 },
    ],
  });
  assert.deepEqual(seeded.paths, ['/uploads/media/cat.png', '/uploads/media/clip.mp4', '/uploads/media/note.bin', '/uploads/media/wide.png']);

  assert.equal((await get('/uploads/media/cat.png')).status, 401);
  assert.equal((await get('/uploads/media/cat.png', { Authorization: 'Bearer not-a-token' })).status, 401);

  const auth = { Authorization: `Bearer ${token}` };
  const image = await get('/uploads/media/cat.png', auth);
  assert.equal(image.status, 200);
  assert.equal(image.headers.get('content-type'), 'image/png');
  assert.equal(image.headers.get('content-length'), String(PROXIED_PICTURE.length));
  assert.deepEqual(image.bytes, PROXIED_PICTURE);

  const video = await get('/uploads/media/clip.mp4', auth);
  assert.equal(video.headers.get('content-type'), 'video/mp4');
  assert.equal(video.headers.get('content-length'), '300000');
  assert.equal(video.bytes.length, 300_000);
  assert.equal(video.bytes[257], 1);

  assert.deepEqual([...(await get('/uploads/media/note.bin', auth)).bytes], [1, 2, 3]);
  assert.deepEqual((await get('/uploads/media/wide.png', auth)).bytes, checkerboardPng(600, 400));
  assert.equal((await get('/uploads/media/missing.png', auth)).status, 404);

  const logged = await lastLogged('/uploads/media/missing.png');
  assert.equal(logged.headers.authorization, `Bearer ${token}`, 'the log keeps the Authorization header');
});

test('uploads with bad names or sizes are refused', async () => {
  for (const body of [
    { name: '../x.png' },
    { name: 'a/b.png' },
    { name: 'x.mp4', size: -1 },
    { name: 'x', size: 1, base64: '' },
    { name: 'x.png', width: 10 },
    { name: 'x.png', width: 0, height: 10 },
    { name: 'x.png', width: 10, height: 10, size: 4 },
  ]) {
    const answer = await fetch(`${server.chat.controlUrl}/uploads`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    assert.equal(answer.status, 400, JSON.stringify(body));
  }
});

test('the image proxy answers the fixed picture for a valid token and logs the address', async () => {
  const [token] = await server.members(makeIdentity('alice'));
  const target = 'https://pictures.example.test/a cat.png';
  const path = `/proxy-image?url=${encodeURIComponent(target)}`;

  assert.equal((await get(path)).status, 401);
  const answer = await get(path, { Authorization: `Bearer ${token}` });
  assert.equal(answer.status, 200);
  assert.equal(answer.headers.get('content-type'), 'image/png');
  assert.deepEqual(answer.bytes, PROXIED_PICTURE);
  const logged = await lastLogged('/proxy-image');
  assert.equal(logged.query.url, target);
  assert.equal(logged.headers.authorization, `Bearer ${token}`);

  // The query form of the token is still understood (and shows in the log).
  assert.equal((await get(`${path}&token=${token}`)).status, 200);
  assert.equal((await lastLogged('/proxy-image')).query.token, token);

  const auth = { Authorization: `Bearer ${token}` };
  assert.equal((await get('/proxy-image', auth)).status, 400);
  assert.equal((await get(`/proxy-image?url=${encodeURIComponent('file:///etc/passwd')}`, auth)).status, 400);
});

test('the link-preview stand-ins answer oEmbed without credentials, and can be slowed', async () => {
  const watch = encodeURIComponent('https://www.youtube.com/watch?v=dQw4w9WgXcQ');
  const video = await server.api('GET', `/youtube/oembed?url=${watch}&format=json`);
  assert.equal(video.status, 200);
  assert.equal(video.body.title, 'Test video dQw4w9WgXcQ');
  assert.equal(video.body.author_name, 'Test Channel');
  assert.match(video.body.thumbnail_url, /^https:\/\/thumbnails\.example\.test\//);
  assert.equal((await server.api('GET', `/youtube/oembed?url=${encodeURIComponent('https://www.youtube.com/watch?v=x')}&format=json`)).status, 404);

  const track = encodeURIComponent('https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC');
  const music = await server.api('GET', `/spotify/oembed?url=${track}`);
  assert.equal(music.status, 200);
  assert.equal(music.body.title, 'Test track 4uLU6hMCjMI75M1A2tKUQC');
  assert.equal('author_name' in music.body, false);

  await server.control('POST', '/oembed', { delayMs: 300, service: 'spotify' });
  let started = Date.now();
  await server.api('GET', `/spotify/oembed?url=${track}`);
  assert.ok(Date.now() - started >= 290, 'the music stand-in waited');
  started = Date.now();
  await server.api('GET', `/youtube/oembed?url=${watch}&format=json`);
  assert.ok(Date.now() - started < 250, 'the video stand-in did not');

  const state = await server.control('GET', '/state');
  assert.deepEqual(state.media.oembedDelayMs, { youtube: 0, spotify: 300 });
  await server.control('POST', '/reset');
  assert.deepEqual((await server.control('GET', '/state')).media.oembedDelayMs, { youtube: 0, spotify: 0 });
});
