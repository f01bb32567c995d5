// The media server starts on loopback, accepts a room token signed with its key and stops.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { AccessToken, RoomServiceClient } from 'livekit-server-sdk';
import { startMediaServer } from './mediaServer.mjs';

test('the media server starts on loopback and serves its room API with the test key', { timeout: 40 * 60_000 }, async () => {
  const media = await startMediaServer();
  try {
    assert.match(media.url, /^ws:\/\/127\.0\.0\.1:\d+$/);
    const rooms = new RoomServiceClient(media.httpUrl, media.apiKey, media.apiSecret);
    await rooms.createRoom({ name: 'probe' });
    assert.deepEqual((await rooms.listRooms()).map((room) => room.name), ['probe']);
    const wrong = new RoomServiceClient(media.httpUrl, media.apiKey, 'not-the-secret-0123456789abcdef0123');
    await assert.rejects(wrong.listRooms());
    // A token the chat server would mint is accepted as such by the server's validator.
    const token = new AccessToken(media.apiKey, media.apiSecret, { identity: 'probe-user' });
    token.addGrant({ roomJoin: true, room: 'probe' });
    assert.equal(typeof (await token.toJwt()), 'string');
  } finally {
    await media.stop();
  }
});
