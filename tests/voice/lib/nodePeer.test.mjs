// The measuring tools of the desktop voice tests, checked against each other: two Node peers in
// a room on the real media server, and the PulseAudio recorder on a null sink.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { waitFor } from '../../e2e/lib/webdriver.mjs';
import { startMediaServer } from './mediaServer.mjs';
import { disposePeers, joinPeer } from './nodePeer.mjs';
import { ensurePulse, play } from './pulse.mjs';

let media;
before(async () => {
  media = await startMediaServer();
}, { timeout: 40 * 60_000 });
after(async () => {
  await media?.stop();
  await disposePeers();
});

test('a peer hears the other peer’s tone, sees its mute and hears nothing then', { timeout: 90_000 }, async () => {
  const ann = await joinPeer(media, { room: 'tools-audio', identity: 'ann' });
  const bob = await joinPeer(media, { room: 'tools-audio', identity: 'bob' });
  try {
    const voice = await ann.publishTone({ frequency: 440, amplitude: 0.25 });
    const ear = await bob.listen('ann');
    // A 0.25 sine has an RMS of 0.177; the codec keeps it close.
    await waitFor(() => ear.level(300) > 0.12 && ear.level(300) < 0.25, { timeoutMs: 20_000, what: 'the tone at its level' });
    await voice.mute(true);
    await waitFor(() => bob.track('ann')?.muted === true, { timeoutMs: 10_000, what: 'the track seen muted' });
    await waitFor(() => ear.level(300) < 0.001, { timeoutMs: 10_000, what: 'silence' });
    await voice.mute(false);
    await waitFor(() => ear.level(300) > 0.12, { timeoutMs: 10_000, what: 'the tone again' });
    assert.equal(bob.track('ann')?.muted, false);
  } finally {
    await ann.leave();
    await bob.leave();
  }
});

test('each click is heard once, after its send time and within a period', { timeout: 90_000 }, async () => {
  const ann = await joinPeer(media, { room: 'tools-clicks', identity: 'ann' });
  const bob = await joinPeer(media, { room: 'tools-clicks', identity: 'bob' });
  try {
    const clicks = await ann.publishClicks({ periodMs: 400 });
    const ear = await bob.listen('ann');
    await waitFor(() => ear.onsets.length >= 6, { timeoutMs: 20_000, what: 'six clicks' });
    // Every onset follows the click it belongs to (the nearest send time before it) by less than a
    // period, and consecutive onsets belong to consecutive clicks: each click is heard once, none
    // is missed. (How evenly they arrive depends on the machine's load, so it is not asked.)
    const owners = ear.onsets.slice(-5).map((onset) => {
      const index = clicks.clicks.findLastIndex((t) => t <= onset);
      assert.ok(index >= 0 && onset - clicks.clicks[index] < 400, `onset ${onset} after ${clicks.clicks[index]}`);
      return index;
    });
    for (let i = 1; i < owners.length; i++) assert.equal(owners[i], owners[i - 1] + 1, `clicks heard: ${owners}`);
  } finally {
    await ann.leave();
    await bob.leave();
  }
});

test('a peer receives the other peer’s screen share, moving, near its frame rate', { timeout: 90_000 }, async () => {
  const ann = await joinPeer(media, { room: 'tools-screen', identity: 'ann' });
  const bob = await joinPeer(media, { room: 'tools-screen', identity: 'bob' });
  try {
    await ann.publishScreen({ width: 640, height: 360, fps: 15 });
    const eye = await bob.watch('ann');
    await waitFor(() => eye.fps(2000) >= 8, { timeoutMs: 30_000, what: 'frames at a steady rate' });
    const last = eye.frames.at(-1);
    assert.deepEqual([last.width, last.height], [640, 360]);
    assert.ok(eye.frames.some((f) => f.brightness > 30), 'frames are not black');
  } finally {
    await ann.leave();
    await bob.leave();
  }
});

test('what is played into the speakers sink is recorded from its monitor', { timeout: 60_000 }, async () => {
  const pulse = await ensurePulse();
  const ear = await pulse.record();
  try {
    // Nothing else plays into the sink while this file runs (voice test files run one at a time).
    assert.ok(ear.level(200) < 0.001, 'silent before');
    const pcm = Buffer.alloc(48_000 * 2);
    for (let i = 0; i < 48_000; i++) pcm.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / 48_000)), i * 2);
    const played = play(pcm, { sink: 'vostral_speakers' });
    await waitFor(() => ear.level(200) > 0.1, { timeoutMs: 10_000, what: 'the tone on the monitor' });
    await played;
  } finally {
    await ear.stop();
    await pulse.stop();
  }
});
