// A real voice call in the desktop program: joined from the channel column against the test chat
// server and a real media server, with a Node participant on the other side who speaks (a tone),
// listens (the level of our microphone: the headless session's PulseAudio source, which plays the
// tone the rig feeds it) and shares a screen; what the program plays is read back from the
// PulseAudio null sink it plays into.
import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { waitFor } from '../e2e/lib/webdriver.mjs';
import { MICROPHONE_TONE, USER, startDesktopRig, useMediaServer } from './lib/desktopRig.mjs';
import { startMediaServer } from './lib/mediaServer.mjs';
import { tonePcm } from './lib/pulse.mjs';
import { startTcpProxy } from './lib/tcpProxy.mjs';

// Levels are RMS (0..1). The peer's tone (amplitude 0.25) has an RMS of 0.177, the tone fed to our
// microphone (0.3) 0.21. "Silent" is well under the codec's comfort noise.
const HEARD = 0.02;
const SILENT = 0.003;

let rig;
before(async () => {
  rig = await startDesktopRig();
}, { timeout: 40 * 60_000 });
after(() => rig?.stop());
afterEach(async () => {
  // Each test leaves its room; one that failed half-way leaves it here, heard and hearing, so
  // that the microphone and deafen choices it stored do not carry into the next test.
  const panel = (await rig?.panel().catch(() => '')) ?? '';
  if (!panel.includes('Leave')) return;
  for (const label of ['Undeafen', 'Unmute']) {
    if ((await rig.buttonDisabled(label).catch(() => null)) === false) await rig.press(label).catch(() => {});
  }
  await rig.leave().catch(() => {});
});

/**
 * Asserts that the program has released no handle of the room library twice so far. The library
 * logs a second release of a room's handles when the room closes: a call in another room, heard
 * both ways, is held first, so that whatever the earlier room's close logged has come through.
 */
async function expectNoDoubleRelease() {
  const olga = await rig.peer('room-10', 'Olga');
  try {
    await olga.publishTone({ frequency: 330, amplitude: 0.25 });
    await rig.join('room-10');
    const { us, speakers, stop } = await ears(olga);
    try {
      await waitFor(() => us.level(500) > HEARD && speakers.level(500) > HEARD, { timeoutMs: 20_000, what: 'the call in room-10 heard both ways' });
    } finally {
      await stop();
    }
    await rig.leave();
  } finally {
    await olga.leave();
  }
  const released = rig.app.program.output.split('\n').filter((line) => line.includes('Attempted to drop unknown FFI handle'));
  assert.deepEqual(released, [], 'handles of the room library released twice');
}

/** Our level at the peer and the peer's on our speakers, each over the last half second. */
async function ears(peer) {
  const us = await peer.listen(USER);
  const speakers = await rig.pulse.record();
  return { us, speakers, stop: () => Promise.all([us.close(), speakers.stop()]) };
}

test('joined from the channel column, the peer hears our microphone and we hear the peer', { timeout: 180_000 }, async () => {
  const nell = await rig.peer('room-1', 'Nell');
  await nell.publishTone({ frequency: 440, amplitude: 0.25 });
  await rig.join('room-1');
  const { us, speakers, stop } = await ears(nell);
  try {
    await waitFor(() => us.level(500) > HEARD, { timeoutMs: 20_000, what: `our microphone at the peer (${us.level(500)})` });
    await waitFor(() => speakers.level(500) > 0.1, { timeoutMs: 20_000, what: `the peer on our speakers (${speakers.level(500)})` });
    // The channel column lists both of us, and shows the peer speaking.
    await waitFor(async () => (await rig.participants()).some((p) => p.identity === 'Nell' && p.speaking), {
      timeoutMs: 15_000,
      what: 'Nell shown speaking',
    });
    assert.deepEqual((await rig.participants()).map((p) => p.identity).sort(), ['Nell', USER]);
    assert.equal(nell.track(USER)?.muted, false);
  } finally {
    await stop();
    await nell.leave();
  }
});

test('the peer hears what plays into our microphone, through the real capture and the suppressor', { timeout: 180_000 }, async () => {
  const nell = await rig.peer('room-9', 'Nell');
  await rig.join('room-9');
  const { us, stop } = await ears(nell);
  try {
    await waitFor(() => us.level(500) > HEARD, { timeoutMs: 20_000, what: `the tone fed to our microphone at the peer (${us.level(500)})` });
    // What the peer hears follows the feed: silence, then another tone.
    await rig.microphone.feed(null);
    await waitFor(() => us.level(700) < SILENT, { timeoutMs: 15_000, what: `silence from our microphone at the peer (${us.level(700)})` });
    await rig.microphone.feed(tonePcm({ frequency: 660, amplitude: 0.15, seconds: 1 }));
    await waitFor(() => us.level(500) > HEARD, { timeoutMs: 15_000, what: `the second tone at the peer (${us.level(500)})` });
    const devices = await rig.inPage(
      `return (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === 'audioinput').map((d) => d.label);`,
    );
    assert.ok(!devices.some((label) => /mock/i.test(label)), `the page's microphones: ${JSON.stringify(devices)}`);
    // The panel's microphone picker offers them by name after "Default", and no blank entry.
    const options = await waitFor(
      async () => {
        await rig.page.executeScript(`document.querySelector('[data-region="bottom-panel"] [data-mic-picker-trigger]')?.click();`);
        const listed = await rig.page.executeScript(
          `return [...document.querySelectorAll('[role="menuitem"]')].map((item) => item.textContent.trim());`,
        );
        await rig.page.executeScript(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
        return listed.length > 0 ? listed : null;
      },
      { timeoutMs: 15_000, what: 'the microphone picker' },
    );
    assert.deepEqual(options, ['Default', ...devices]);
  } finally {
    await rig.microphone.feed(MICROPHONE_TONE);
    await stop();
    await nell.leave();
  }
});

// Joined after another room (the test before), so the page's poll left waiting by that room must
// not have taken this room's first events: the peer's track would be unknown to the session and
// its volume never reach the host.
test('the volume set in the participant menu lowers what we hear', { timeout: 180_000 }, async () => {
  const nell = await rig.peer('room-2', 'Nell');
  await nell.publishTone({ frequency: 440, amplitude: 0.25 });
  await rig.join('room-2');
  const { speakers, stop } = await ears(nell);
  try {
    // The steady level: the median of 10 ms levels, which a sound cue or a gap does not move,
    // over a whole second of the recording whose two halves agree. The recording starts with
    // the call, while the peer's sound is still starting: its first frames played at about two
    // thirds of the steady level, and a second asked of a recording only a few frames old was
    // those frames alone (they agreed with themselves), so 30 % read as 45 %.
    const steady = () => {
      const [earlier, later] = [speakers.median(500, 500), speakers.median(500)];
      return speakers.covers(1000) && later > 0.1 && Math.abs(earlier / later - 1) < 0.1;
    };
    await waitFor(steady, { timeoutMs: 20_000, what: 'the peer steady at full volume' });
    const full = speakers.median(1000);
    await rig.setVolume('Nell', 0.3);
    await waitFor(() => speakers.median(500) / full > 0.22 && speakers.median(500) / full < 0.38, {
      timeoutMs: 15_000,
      what: `the peer at 30 % (full ${full}, now ${speakers.median(500)})`,
    });
  } finally {
    // The volume is kept for the next tests' peer of the same name.
    await rig.setVolume('Nell', 1).catch(() => {});
    await stop();
    await nell.leave();
  }
});

test('deafened we hear nothing and send nothing; undeafened we hear the peer again', { timeout: 180_000 }, async () => {
  const nell = await rig.peer('room-2', 'Nell');
  await nell.publishTone({ frequency: 440, amplitude: 0.25 });
  await rig.join('room-2');
  const { us, speakers, stop } = await ears(nell);
  try {
    await waitFor(() => speakers.median(1000) > 0.1, { timeoutMs: 20_000, what: 'the peer heard' });

    await rig.press('Deafen');
    await waitFor(() => speakers.level(700) < SILENT, { timeoutMs: 15_000, what: `silence on our speakers (${speakers.level(700)})` });
    // Deafening mutes the microphone too.
    await waitFor(() => nell.track(USER)?.muted === true, { timeoutMs: 15_000, what: 'our track muted at the peer' });
    await waitFor(() => us.level(700) < SILENT, { timeoutMs: 15_000, what: `nothing from us at the peer (${us.level(700)})` });

    await rig.press('Undeafen');
    await waitFor(() => speakers.median(500) > 0.1, { timeoutMs: 15_000, what: 'the peer heard again' });
    // Undeafening leaves the microphone off (and it stays off for the next join too): turn it on.
    assert.equal(nell.track(USER)?.muted, true);
    await rig.press('Unmute');
    await waitFor(() => us.level(500) > HEARD, { timeoutMs: 15_000, what: 'our microphone again' });
  } finally {
    await stop();
    await nell.leave();
  }
});

test('muted, the peer sees our track muted and hears nothing; unmuted it hears us again', { timeout: 180_000 }, async () => {
  const nell = await rig.peer('room-3', 'Nell');
  await rig.join('room-3');
  const { us, stop } = await ears(nell);
  try {
    await waitFor(() => us.level(500) > HEARD, { timeoutMs: 20_000, what: 'our microphone at the peer' });
    await waitFor(async () => (await rig.participants()).some((p) => p.identity === USER && p.speaking), {
      timeoutMs: 15_000,
      what: 'us shown speaking',
    });
    await rig.press('Mute');
    await waitFor(() => nell.track(USER)?.muted === true, { timeoutMs: 15_000, what: 'our track muted at the peer' });
    await waitFor(() => us.level(700) < SILENT, { timeoutMs: 15_000, what: `nothing from us (${us.level(700)})` });
    await waitFor(async () => !(await rig.participants()).some((p) => p.identity === USER && p.speaking), {
      timeoutMs: 15_000,
      what: 'us no longer shown speaking',
    });
    await waitFor(async () => (await rig.chat.control('GET', '/voice')).voiceState['room-3']?.mutedIdentities.includes(USER), {
      timeoutMs: 15_000,
      what: 'the chat server told we are muted',
    });
    await rig.press('Unmute');
    await waitFor(() => nell.track(USER)?.muted === false, { timeoutMs: 15_000, what: 'our track unmuted at the peer' });
    await waitFor(() => us.level(500) > HEARD, { timeoutMs: 15_000, what: 'our microphone again' });
  } finally {
    await stop();
    await nell.leave();
  }
});

test('server muted at join: the peer sees our track muted and the microphone button is locked', { timeout: 180_000 }, async () => {
  await rig.chat.control('POST', '/voice/server-state', { publicKey: rig.keys.publicKey, serverMuted: true });
  const nell = await rig.peer('room-4', 'Nell');
  try {
    await rig.join('room-4');
    const { us, stop } = await ears(nell);
    try {
      await waitFor(() => nell.track(USER)?.muted === true, { timeoutMs: 15_000, what: 'our track muted at the peer' });
      assert.equal(await rig.buttonDisabled('Unmute'), true);
      // Long enough for a live microphone to be heard (it is within half a second).
      await sleep(2_000);
      assert.ok(us.level(2_000) < SILENT, `nothing from us: ${us.level(2_000)}`);
    } finally {
      await stop();
    }
  } finally {
    await rig.chat.control('POST', '/voice/server-state', { publicKey: rig.keys.publicKey, serverMuted: false });
    await nell.leave();
  }
});

test('screen share: ours reaches the peer as moving frames, and the peer’s is shown in the channel view', { timeout: 180_000 }, async () => {
  const nell = await rig.peer('room-5', 'Nell');
  await rig.join('room-5');
  try {
    await rig.press('Share screen');
    const eye = await nell.watch(USER, { timeoutMs: 30_000 });
    await waitFor(() => eye.fps(2000) >= 2, { timeoutMs: 30_000, what: `our share's frames at the peer (${eye.fps(2000)} fps)` });
    assert.ok(eye.frames.at(-1).width > 0);
    await rig.press('Stop sharing');
    await waitFor(() => nell.track(USER, 'screen_share') === null, { timeoutMs: 15_000, what: 'our share unpublished' });

    const share = await nell.publishScreen({ width: 640, height: 360, fps: 15 });
    const tile = await waitFor(() => rig.page.findElements('[data-share-tile="Nell"]').then((found) => found[0] ?? null), {
      timeoutMs: 30_000,
      what: "the peer's share tile",
    });
    await rig.page.executeScript('arguments[0].click();', [tile]);
    // The viewer plays the share live: its picture (the peer's white bar sweeping across a dark
    // field) changes from one look to the next, and its video shows a good part of the frames the
    // peer sends (a frozen viewer showed 2 frames in 3 s of a 15 frames/s share).
    const viewer = () =>
      rig.page.executeScript(`
        const video = document.querySelector('[data-share-viewer="Nell"] video');
        if (!video || video.videoWidth === 0) return null;
        const canvas = document.createElement('canvas');
        canvas.width = 64; canvas.height = 36;
        const g = canvas.getContext('2d');
        g.drawImage(video, 0, 0, 64, 36);
        const data = g.getImageData(0, 0, 64, 36).data;
        const columns = [];
        for (let x = 0; x < 64; x++) {
          let sum = 0;
          for (let y = 0; y < 36; y++) sum += data[(y * 64 + x) * 4];
          columns.push(Math.round(sum / 36));
        }
        return { frames: video.getVideoPlaybackQuality().totalVideoFrames, columns };`);
    const first = await waitFor(viewer, { timeoutMs: 30_000, what: "the peer's share in the viewer" });
    const sentBefore = share.sent;
    await waitFor(async () => share.sent - sentBefore >= 45, { timeoutMs: 30_000, what: 'three seconds of the peer’s share' });
    const later = await viewer();
    const shown = later.frames - first.frames;
    assert.ok(shown >= (share.sent - sentBefore) / 3, `the viewer showed ${shown} frames while the peer sent ${share.sent - sentBefore}`);
    assert.notDeepEqual(later.columns, first.columns, 'the picture moved');
    assert.ok(Math.max(...later.columns) > 150, `the bar is drawn: ${later.columns}`);

    // The share ends and we leave: no handle of the room library is released twice. The library
    // logs such a release when the room closes, so the check waits for the next room's call.
    await share.stop();
    await waitFor(() => rig.page.findElements('[data-share-tile="Nell"]').then((found) => found.length === 0), {
      timeoutMs: 15_000,
      what: "the peer's share tile gone",
    });
    await rig.leave();
    await nell.leave();
    await expectNoDoubleRelease();
  } finally {
    await nell.leave();
  }
});

test('leaving and joining again: the peer sees us go and come back, and hears us again', { timeout: 180_000 }, async () => {
  const nell = await rig.peer('room-6', 'Nell');
  try {
    await rig.join('room-6');
    await waitFor(() => nell.room.remoteParticipants.has(USER), { timeoutMs: 15_000, what: 'us in the room' });
    const logged = (await rig.logs()).length;
    await rig.leave();
    await waitFor(() => !nell.room.remoteParticipants.has(USER), { timeoutMs: 15_000, what: 'us gone from the room' });
    // Leaving ends the connection like any end of it: logged with its reason.
    assert.ok(
      (await rig.logs()).slice(logged).some((line) => line.startsWith('[VoiceRoom] disconnected, reason:')),
      JSON.stringify((await rig.logs()).slice(logged)),
    );
    await rig.join('room-6');
    const { us, stop } = await ears(nell);
    try {
      await waitFor(() => us.level(500) > HEARD, { timeoutMs: 20_000, what: 'our microphone after the rejoin' });
    } finally {
      await stop();
    }
  } finally {
    await nell.leave();
  }
});

test('a media server address that is plain ws:// to a public host is refused before anything is sent', { timeout: 120_000 }, async () => {
  await rig.chat.control('POST', '/voice/media', { publicKey: rig.keys.publicKey, livekitUrl: 'ws://voice.example.com:7880' });
  const nell = await rig.peer('room-7', 'Nell');
  try {
    const cursor = await rig.chat.logCursor();
    await rig.pressJoin('room-7');
    await waitFor(async () => (await rig.errors()).some((e) => e.includes('Failed to join room-7') && e.includes('not secure')), {
      timeoutMs: 20_000,
      what: 'the refusal',
    });
    const panel = await rig.panel();
    assert.doesNotMatch(panel, /● Connected/);
    assert.match(panel, /Join/);
    // The user is told why.
    assert.match(panel, /Voice signaling isn't encrypted for this server, so the channel was not joined\./);
    const tokens = (await rig.chat.log(cursor)).filter((e) => e.kind === 'http' && e.method === 'GET' && e.path === '/get-voice-token');
    assert.equal(tokens.length, 1, `the token was asked for once: ${JSON.stringify(tokens)}`);
    assert.equal(nell.room.remoteParticipants.size, 0);
    // The host refuses such an address on its own too.
    const refused = await rig.inPage(
      `return window.__VOSTRAL__.invoke('voice_connect', { url: 'ws://voice.example.com:7880', token: 'x' }).then(() => 'connected', (e) => String(e));`,
    );
    assert.notEqual(refused, 'connected');
  } finally {
    await useMediaServer(rig.chat, rig.media);
    await nell.leave();
  }
});

test('the signalling connection lost mid-call: the panel says it is reconnecting, and the call goes on', { timeout: 180_000 }, async () => {
  // The program reaches the media server's signalling through a relay the test can cut; its media
  // and the peer's go to the server directly.
  const relay = await startTcpProxy(rig.media.url);
  try {
    await rig.chat.control('POST', '/voice/media', { publicKey: rig.keys.publicKey, livekitUrl: relay.url });
    const nell = await rig.peer('room-3', 'Nell');
    try {
      await rig.join('room-3');
      const { us, stop } = await ears(nell);
      try {
        await waitFor(() => us.level(500) > HEARD, { timeoutMs: 20_000, what: 'our microphone at the peer' });
        // The new connection waits at the relay until the panel has shown the reconnection.
        relay.hold();
        relay.cut();
        await waitFor(async () => (await rig.panel()).includes('Reconnecting…'), { timeoutMs: 20_000, what: 'the panel reconnecting' });
        assert.match(await rig.panel(), /Leave/);
        relay.release();
        await waitFor(async () => !(await rig.panel()).includes('Reconnecting…'), { timeoutMs: 30_000, what: 'the panel back' });
        assert.match(await rig.panel(), /● Connected · #room-3/);
        await waitFor(() => us.level(500) > HEARD, { timeoutMs: 20_000, what: 'our microphone at the peer after the reconnection' });
      } finally {
        await stop();
      }
    } finally {
      await nell.leave();
    }
  } finally {
    await useMediaServer(rig.chat, rig.media);
    await relay.stop();
  }
});

test('the media server gone mid-call: the retries the policy allows, then the session ends and offers to join again', { timeout: 180_000 }, async () => {
  const doomed = await startMediaServer();
  try {
    await rig.chat.control('POST', '/voice/media', { publicKey: rig.keys.publicKey, livekitUrl: doomed.url });
    const nell = await rig.peer('room-8', 'Nell', doomed);
    await rig.join('room-8');
    await waitFor(() => nell.room.remoteParticipants.has(USER), { timeoutMs: 15_000, what: 'us in the room' });
    const from = rig.app.program.output.length;
    await doomed.stop();
    await waitFor(async () => (await rig.panel()).includes('Reconnecting…'), { timeoutMs: 20_000, what: 'the panel reconnecting' });
    await waitFor(
      async () => {
        const panel = await rig.panel();
        return !panel.includes('● Connected') && /\bJoin\b/.test(panel);
      },
      { timeoutMs: 60_000, what: 'the panel back at "Join"' },
    );
    assert.match(await rig.panel(), /VOICE CONNECTED/);
    await waitFor(async () => (await rig.chat.control('GET', '/voice')).voiceState['room-8']?.participants.length === 0, {
      timeoutMs: 15_000,
      what: 'the room reported empty',
    });
    // The program gave the room up by the page's policy, after the library's failed attempts
    // the policy allows, not the library's own ten.
    const log = rig.app.program.output.slice(from).split('\n');
    const gaveUp = log.findIndex((line) => line.includes('the media server stayed away for every retry'));
    assert.ok(gaveUp >= 0, `the program's log:\n${log.join('\n')}`);
    const failed = log.slice(0, gaveUp).filter((line) => /(resuming|restarting) connection failed/.test(line)).length;
    assert.ok(failed >= 2 && failed < 10, `${failed} failed attempts before giving up`);
  } finally {
    await doomed.stop();
    await useMediaServer(rig.chat, rig.media);
  }
});
