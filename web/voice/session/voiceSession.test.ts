// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeRemoteTrack } from '../testing/fakeRoom';
import { createVoiceHarness } from '../testing/voiceSessionHarness';
import { SPEAKING_TICK_MS } from './speakingDetection';
import { VOICE_STATE_REPORT_MS } from './voiceSession';

afterEach(() => {
  vi.useRealTimers();
});

describe('joining', () => {
  it('asks for a token, builds the microphone, connects, publishes and reports, in that order', async () => {
    const h = createVoiceHarness({ remote: ['bob'] });
    await h.start({ identity: 'Mé Ann' });
    const view = h.session.getView();
    expect([view.connected, view.micOn, view.deafened, view.denoiseApplied]).toEqual([true, true, false, true]);
    expect(h.requests.map((r) => `${r.method} ${r.path}`)).toEqual([
      'GET http://127.0.0.1:4000/get-voice-token?room=lounge&identity=M%C3%A9%20Ann',
      'POST http://127.0.0.1:4000/voice-state',
      'POST http://127.0.0.1:4000/voice-state/self-status',
    ]);
    expect(h.posts('/voice-state')).toEqual([{ channelId: 'lounge', participants: ['Mé Ann', 'bob'] }]);
    expect(h.posts('/self-status')).toEqual([{ channelId: 'lounge', muted: false, deafened: false }]);
    expect(h.logs).toEqual([
      '[join] buildProcessedAudio...',
      '[join] buildProcessedAudio done, denoiseApplied: true',
      '[join] connecting to ws://127.0.0.1:7880',
      '[join] connected',
      '[join] publishing track...',
      '[join] track published',
    ]);
    expect(h.sounds).toEqual(['selfJoin']);
    expect(h.participantsChanges).toEqual([['lounge', ['Mé Ann', 'bob']]]);
    const [room] = h.rooms;
    expect(room!.calls).toEqual(['connect ws://127.0.0.1:7880 room-token', 'publish microphone']);
    expect(room!.published[0]!.settings).toEqual({ name: 'microphone', source: 'microphone', maxBitrate: 64_000, dtx: true });
    expect(room!.settings.adaptiveStream).toBe(true);
  });

  it.each([
    ['server muted', { serverMuted: true }, { micOn: false, deafened: false }, { muted: true, deafened: false }],
    ['server deafened', { serverDeafened: true }, { micOn: false, deafened: true }, { muted: true, deafened: true }],
  ])('%s at join: the imposed state holds and the own choices stay stored', async (_name, token, view, report) => {
    const h = createVoiceHarness({ token, remote: ['bob'] });
    await h.start();
    h.rooms[0]!.emit({ type: 'trackSubscribed', identity: 'bob', track: fakeRemoteTrack('TR_bob') });
    expect(h.session.getView()).toMatchObject(view);
    expect(h.posts('/self-status')).toEqual([{ channelId: 'lounge', ...report }]);
    expect(h.rooms[0]!.published[0]!.isMuted).toBe(true);
    expect(h.entries[0]!.gain).toBe(report.deafened ? 0 : 1);

    await h.session.toggleMic();
    if (report.deafened) await h.session.toggleDeafen();
    expect(h.session.getView()).toMatchObject(view);
    expect(h.settings).toMatchObject({ micEnabled: true, deafened: false });
    expect(h.sounds).toEqual(['selfJoin']);
  });

  it('refuses a plain ws:// media address on a public host without connecting or capturing', async () => {
    const h = createVoiceHarness({ token: { livekitUrl: 'ws://voice.example.com:7880' } });
    await h.start();
    expect(h.session.getView()).toMatchObject({ connected: false, insecureSignalling: true });
    expect(h.rooms).toEqual([]);
    expect(h.pipelines).toEqual([]);
    expect(h.errors[0]).toMatch(/^Failed to join lounge: .*not secure/);
  });

  it.each([
    ['ws://192.168.1.5:7880', true],
    ['wss://voice.example.com', true],
    ['ws://localhost:7880', true],
  ])('connects to %s', async (livekitUrl, connects) => {
    const h = createVoiceHarness({ token: { livekitUrl } });
    await h.start();
    expect(h.session.getView().connected).toBe(connects);
  });

  it('stops at a refused token with its status and builds nothing', async () => {
    const h = createVoiceHarness({ token: { status: 403 } });
    await h.start();
    expect(h.errors).toEqual(['Voice token fetch failed: 403']);
    expect([h.pipelines.length, h.rooms.length, h.session.getView().connected]).toEqual([0, 0, false]);
  });

  it.each(['connect', 'publish'] as const)(
    'a failed %s releases the microphone and the room once, without a leave sound',
    async (roomFails) => {
      const h = createVoiceHarness({ roomFails });
      await h.start();
      expect(h.errors[0]).toMatch(/^Failed to join lounge: could not/);
      expect(h.pipelines[0]!.cleanups).toBe(1);
      expect(h.rooms[0]!.calls.filter((c) => c === 'disconnect')).toHaveLength(1);
      expect(h.sounds).toEqual([]);
      expect(h.session.getView()).toMatchObject({ connected: false, joining: false, attempted: true });
      expect(h.requests.filter((r) => r.method === 'POST')).toEqual([]);
    },
  );

  it('says plainly that voice needs the room engine when none can serve the room', async () => {
    const h = createVoiceHarness({ noRoomEngine: true });
    await h.start();
    expect(h.session.getView().noRoomEngine).toBe(true);
    expect(h.errors[0]).toBe("Failed to join lounge: Voice needs the host's room engine, which this build does not have yet.");
    expect(h.requests).toEqual([]);
  });

  it('a join asked for while one runs is ignored', async () => {
    const h = createVoiceHarness();
    h.session.setInputs(h.inputs());
    void h.session.join();
    await vi.waitFor(() => expect(h.session.getView().connected).toBe(true));
    expect(h.rooms).toHaveLength(1);
  });
});

describe('mute and deafen', () => {
  type Step = 'mic' | 'deafen';
  it.each<[string, Step[], { micOn: boolean; deafened: boolean }, string[], { muted: boolean; deafened: boolean }[]]>([
    ['mic off', ['mic'], { micOn: false, deafened: false }, ['micOff'], [{ muted: true, deafened: false }]],
    [
      'deafening with the mic on mutes it',
      ['deafen'],
      { micOn: false, deafened: true },
      ['deafenOn'],
      [{ muted: true, deafened: true }],
    ],
    [
      'undeafening leaves the mic off',
      ['deafen', 'deafen'],
      { micOn: false, deafened: false },
      ['deafenOn', 'deafenOff'],
      [
        { muted: true, deafened: true },
        { muted: true, deafened: false },
      ],
    ],
    [
      'the mic on while deafened undeafens first',
      ['deafen', 'mic'],
      { micOn: true, deafened: false },
      ['deafenOn', 'deafenOff', 'micOn'],
      [
        { muted: true, deafened: true },
        { muted: true, deafened: false },
        { muted: false, deafened: false },
      ],
    ],
  ])('%s', async (_name, steps, view, sounds, reports) => {
    const h = createVoiceHarness();
    await h.start();
    const mutes = h.posts('/self-status').length;
    for (const step of steps) await (step === 'mic' ? h.session.toggleMic() : h.session.toggleDeafen());
    expect(h.session.getView()).toMatchObject(view);
    expect(h.settings).toMatchObject({ micEnabled: view.micOn, deafened: view.deafened });
    expect(h.sounds.slice(1)).toEqual(sounds);
    expect(h.rooms[0]!.published[0]!.isMuted).toBe(!view.micOn);
    // Every reported state in order; the microphone's own mute events report too.
    const reported = h.posts('/self-status').slice(mutes);
    expect(reported.at(-1)).toEqual({ channelId: 'lounge', ...reports.at(-1) });
    for (const report of reports) expect(reported).toContainEqual({ channelId: 'lounge', ...report });
  });

  it('a mute the media server imposes turns the mic off without changing the stored choice', async () => {
    const h = createVoiceHarness();
    await h.start();
    h.rooms[0]!.emit({ type: 'trackMuted', identity: 'me', local: true, kind: 'audio', source: 'microphone' });
    expect(h.session.getView().micOn).toBe(false);
    expect(h.settings.micEnabled).toBe(true);
    expect(h.posts('/self-status').at(-1)).toEqual({ channelId: 'lounge', muted: true, deafened: false });
  });
});

describe('remote audio', () => {
  it('plays each voice at its volume, follows volume changes, silences all when deafened', async () => {
    const h = createVoiceHarness({ remote: ['bob', 'cy'] });
    h.volumes.set('bob', 2);
    await h.start();
    const room = h.rooms[0]!;
    room.emit({ type: 'trackSubscribed', identity: 'bob', track: fakeRemoteTrack('TR_b') });
    room.emit({ type: 'trackSubscribed', identity: 'cy', track: fakeRemoteTrack('TR_c', 'audio', 'screen_share_audio') });
    expect(h.entries.map((e) => [e.identity, e.gain])).toEqual([
      ['bob', 2],
      ['cy', 1],
    ]);
    h.volumes.set('cy', 0.5);
    expect(h.entries.map((e) => e.gain)).toEqual([2, 0.5]);
    await h.session.toggleDeafen();
    expect(h.entries.map((e) => e.gain)).toEqual([0, 0]);
    await h.session.toggleDeafen();
    expect(h.entries.map((e) => e.gain)).toEqual([2, 0.5]);
  });

  it('a second subscription of the same track replaces its entry', async () => {
    const h = createVoiceHarness({ remote: ['bob'] });
    await h.start();
    const room = h.rooms[0]!;
    room.emit({ type: 'trackSubscribed', identity: 'bob', track: fakeRemoteTrack('TR_b') });
    room.emit({ type: 'trackSubscribed', identity: 'bob', track: fakeRemoteTrack('TR_b') });
    expect(h.entries.map((e) => e.disposed)).toEqual([true, false]);
  });

  it('screen-share video is shown by identity and forgotten when unsubscribed; a camera nowhere', async () => {
    const h = createVoiceHarness({ remote: ['bob'] });
    await h.start();
    const room = h.rooms[0]!;
    room.emit({ type: 'trackSubscribed', identity: 'bob', track: fakeRemoteTrack('TR_cam', 'video', 'camera') });
    expect(h.shares().size).toBe(0);
    room.emit({ type: 'trackSubscribed', identity: 'bob', track: fakeRemoteTrack('TR_s', 'video', 'screen_share') });
    expect([...h.shares().keys()]).toEqual(['bob']);
    room.emit({ type: 'trackUnsubscribed', identity: 'bob', track: fakeRemoteTrack('TR_s', 'video', 'screen_share') });
    expect(h.shares().size).toBe(0);
  });
});

describe('participants and reports', () => {
  it('reports arrivals and departures with sounds, and the list every minute', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const h = createVoiceHarness({ remote: ['bob'] });
    await h.start();
    const room = h.rooms[0]!;
    room.remote = ['bob', 'cy'];
    room.emit({ type: 'participantConnected', identity: 'cy' });
    room.remote = ['cy'];
    room.emit({ type: 'participantDisconnected', identity: 'bob' });
    expect(h.sounds).toEqual(['selfJoin', 'participantJoin', 'participantLeave']);
    vi.advanceTimersByTime(VOICE_STATE_REPORT_MS);
    await vi.waitFor(() => expect(h.posts('/voice-state')).toHaveLength(4));
    expect(h.posts('/voice-state').map((b) => (b as { participants: string[] }).participants)).toEqual([
      ['me', 'bob'],
      ['me', 'bob', 'cy'],
      ['me', 'cy'],
      ['me', 'cy'],
    ]);
    expect(h.participantsChanges.map(([, list]) => list)).toEqual([['me', 'bob'], ['me', 'bob', 'cy'], ['me', 'cy']]);
  });

  it('leaving posts the remaining identities, empties the list and ends the connection once', async () => {
    const h = createVoiceHarness({ remote: ['bob', 'cy'] });
    await h.start();
    await h.session.leaveVoice();
    expect(h.posts('/voice-state').at(-1)).toEqual({ channelId: 'lounge', participants: ['bob', 'cy'] });
    expect(h.participantsChanges.at(-1)).toEqual(['lounge', []]);
    expect(h.onDisconnect).toHaveBeenCalledTimes(1);
    expect(h.sounds).toEqual(['selfJoin', 'selfLeave']);
    expect(h.rooms[0]!.calls.filter((c) => c === 'disconnect')).toHaveLength(1);
    expect(h.pipelines[0]!.cleanups).toBe(1);
    expect(h.session.getView().connected).toBe(false);
    expect(h.logs.at(-1)).toBe('[VoiceRoom] disconnected, reason: CLIENT_INITIATED');
    expect(h.rooms[0]!.listenerCount).toBe(0);
  });

  it('an unexpected disconnect resets, plays the leave sound and reports the departure; the panel stays', async () => {
    const h = createVoiceHarness({ remote: ['bob'] });
    await h.start();
    const room = h.rooms[0]!;
    room.remote = [];
    room.emit({ type: 'disconnected', reason: 'SIGNAL_CLOSE' });
    expect(h.logs.at(-1)).toBe('[VoiceRoom] disconnected, reason: SIGNAL_CLOSE');
    expect(h.sounds).toEqual(['selfJoin', 'selfLeave']);
    await vi.waitFor(() => expect(h.posts('/voice-state').at(-1)).toEqual({ channelId: 'lounge', participants: ['bob'] }));
    expect(h.participantsChanges.at(-1)).toEqual(['lounge', []]);
    expect(h.onDisconnect).not.toHaveBeenCalled();
    expect(h.session.getView()).toMatchObject({ connected: false, attempted: true, micOn: true, deafened: false });
  });

  it('a lost connection shows as reconnecting while the media client retries, and ends with the room when it gives up', async () => {
    const h = createVoiceHarness({ remote: ['bob'] });
    await h.start();
    const room = h.rooms[0]!;
    expect(room.settings.nextRetryDelayMs(0)).toBe(0);
    expect(room.settings.nextRetryDelayMs(1)).toBe(1000);
    expect(room.settings.nextRetryDelayMs(2)).toBeNull();
    room.emit({ type: 'reconnecting' });
    expect(h.session.getView()).toMatchObject({ connected: true, reconnecting: true });
    room.emit({ type: 'reconnected' });
    expect(h.session.getView()).toMatchObject({ connected: true, reconnecting: false });
    room.emit({ type: 'reconnecting' });
    room.emit({ type: 'disconnected', reason: 'unknown' });
    expect(h.session.getView()).toMatchObject({ connected: false, reconnecting: false });
  });

  it('a channel change leaves the old room, reports to it, and only then joins the new one', async () => {
    const h = createVoiceHarness({ remote: ['bob'] });
    await h.start();
    h.session.setInputs(h.inputs({ channelId: 'gaming' }));
    await vi.waitFor(() => expect(h.session.getView().connected).toBe(true));
    await vi.waitFor(() => expect(h.rooms).toHaveLength(2));
    const posts = h.requests.filter((r) => r.method === 'POST' && r.path.endsWith('/voice-state')).map((r) => r.body);
    expect(posts).toEqual([
      { channelId: 'lounge', participants: ['me', 'bob'] },
      { channelId: 'lounge', participants: ['bob'] },
      { channelId: 'gaming', participants: ['me', 'bob'] },
    ]);
    expect(h.pipelines.map((p) => p.cleanups)).toEqual([1, 0]);
    expect(h.logs.filter((line) => line.startsWith('[VoiceRoom] disconnected'))).toEqual([
      '[VoiceRoom] disconnected, reason: CLIENT_INITIATED',
    ]);
    expect(h.rooms[0]!.listenerCount).toBe(0);
  });
});

describe('speaking detection', () => {
  it('hears the user and others, also at volume 0, and never the user with the mic off', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const h = createVoiceHarness({ remote: ['bob'] });
    h.volumes.set('bob', 0);
    await h.start();
    h.rooms[0]!.emit({ type: 'trackSubscribed', identity: 'bob', track: fakeRemoteTrack('TR_b') });
    const tick = () => {
      h.advanceClock(SPEAKING_TICK_MS);
      vi.advanceTimersByTime(SPEAKING_TICK_MS);
    };
    h.entries[0]!.rawLevel = 0.01;
    h.pipelines[0]!.level = 0.01;
    tick();
    expect([...h.activeSpeakers.at(-1)!].sort()).toEqual(['bob', 'me']);
    await h.session.toggleMic();
    h.entries[0]!.rawLevel = 0;
    for (let i = 0; i < 10; i++) tick();
    expect([...h.activeSpeakers.at(-1)!]).toEqual([]);
  });
});

describe('statistics and device switch', () => {
  it('reads statistics while the panel is open and keeps the connection quality', async () => {
    const h = createVoiceHarness();
    await h.start();
    const room = h.rooms[0]!;
    room.stats = {
      receiving: new Map([['a', { type: 'inbound-rtp', kind: 'audio', jitter: 0.01, bytesReceived: 10 }]]) as unknown as RTCStatsReport,
      sending: null,
    };
    room.emit({ type: 'connectionQualityChanged', identity: 'me', local: true, quality: 'good' });
    h.session.setStatsOpen(true);
    await vi.waitFor(() => expect(h.session.getView().stats?.inBytesReceived).toBe(10));
    expect(h.session.getView().stats).toMatchObject({ quality: 'good', inJitter: 0.01, outBytesSent: 0 });
  });

  it('a device switch while muted sends the new microphone muted and releases the old one', async () => {
    const h = createVoiceHarness({ micEnabled: false });
    await h.start();
    await h.session.switchDevice('usb-mic');
    const mic = h.rooms[0]!.published[0]!;
    expect(mic.mediaStreamTrack).toBe(h.pipelines[1]!.track);
    expect([mic.isMuted, mic.sending, h.session.getView().micOn]).toEqual([true, false, false]);
    expect(h.pipelines.map((p) => [p.deviceId, p.cleanups])).toEqual([
      [null, 1],
      ['usb-mic', 0],
    ]);
    expect(h.pipelines[1]!.setDenoise).toHaveBeenCalledWith(true);
  });
});

describe('lifecycle', () => {
  it('a session disposed while joining and shown again ends connected once', async () => {
    const h = createVoiceHarness();
    h.session.setInputs(h.inputs());
    void h.session.dispose();
    h.session.setInputs(h.inputs());
    await vi.waitFor(() => expect(h.session.getView().connected).toBe(true));
    expect(h.rooms.map((r) => r.calls.includes('disconnect'))).toEqual([true, false]);
    expect(h.pipelines.map((p) => p.cleanups)).toEqual([1, 0]);
  });

  it('disposing a joined session leaves and reports to the old channel without ending the connection record', async () => {
    const h = createVoiceHarness({ remote: ['bob'] });
    await h.start();
    await h.session.dispose();
    expect(h.posts('/voice-state').at(-1)).toEqual({ channelId: 'lounge', participants: ['bob'] });
    expect(h.participantsChanges.at(-1)).toEqual(['lounge', []]);
    expect(h.onDisconnect).not.toHaveBeenCalled();
  });
});

describe('screen share', () => {
  it('publishes the capture as one layer with its sound, and stops and unpublishes both', async () => {
    const h = createVoiceHarness();
    await h.start();
    await h.session.startScreenShare();
    const room = h.rooms[0]!;
    expect(room.published.slice(1).map((t) => t.settings)).toEqual([
      { name: 'screen', source: 'screen_share', maxBitrate: 3_000_000, maxFramerate: 60, simulcast: false },
      { name: 'screen-audio', source: 'screen_share_audio' },
    ]);
    expect([h.session.getView().sharing, h.localScreen()?.id]).toEqual([true, 'capture-1']);
    await h.session.stopScreenShare();
    expect(room.calls.slice(-2)).toEqual(['unpublish screen_share stop', 'unpublish screen_share_audio stop']);
    expect(h.captures[0]!.map((t) => t.stops)).toEqual([1, 1]);
    expect([h.session.getView().sharing, h.localScreen()]).toEqual([false, null]);
    expect(h.sounds).toEqual(['selfJoin', 'screenShareStart', 'screenShareStop']);
  });

  it('ending the share from the system controls stops it', async () => {
    const h = createVoiceHarness({ screen: 'video' });
    await h.start();
    await h.session.startScreenShare();
    h.captures[0]![0]!.endFromSystem();
    await vi.waitFor(() => expect(h.session.getView().sharing).toBe(false));
    expect(h.sounds.at(-1)).toBe('screenShareStop');
  });

  it.each([
    ['the picker is cancelled', 'AbortError' as const, [], 0, null],
    ['the picker is refused', 'NotAllowedError' as const, [], 0, null],
    ['the capture fails', 'NotReadableError' as const, ['[screenshare] start failed: screen picker'], 0, 'screen picker'],
  ])('%s: nothing is shared', async (_name, screen, errors, captures, failure) => {
    const h = createVoiceHarness({ screen });
    await h.start();
    await h.session.startScreenShare();
    expect(h.errors).toEqual(errors);
    expect([h.session.getView().sharing, h.captures.length]).toEqual([false, captures]);
    expect(h.session.getView().shareFailure).toBe(failure);
  });

  it('a share the host refuses says why until the next share starts', async () => {
    const h = createVoiceHarness();
    await h.start();
    const refusal = 'Screen sharing is not available in a Wayland session yet. Start Vostral in an X11 session to share your screen.';
    h.rooms[0]!.publishError = refusal as unknown as Error;
    await h.session.startScreenShare();
    expect(h.session.getView()).toMatchObject({ sharing: false, shareFailure: refusal });
    h.rooms[0]!.publishError = null;
    await h.session.startScreenShare();
    expect(h.session.getView()).toMatchObject({ sharing: true, shareFailure: null });
  });

  it('a share whose publishing fails releases every captured track and what was published', async () => {
    const h = createVoiceHarness();
    await h.start();
    h.rooms[0]!.failingPublishes.add('screen-audio');
    await h.session.startScreenShare();
    expect(h.errors).toEqual(['[screenshare] start failed: could not publish screen-audio']);
    expect(h.captures[0]!.map((t) => t.stops)).toEqual([1, 1]);
    expect(h.rooms[0]!.calls.at(-1)).toBe('unpublish screen_share stop');
    expect([h.session.getView().sharing, h.localScreen()]).toEqual([false, null]);
    expect(h.sounds).toEqual(['selfJoin']);
  });

  it('leaving unpublishes and stops the share; an unexpected disconnect stops it', async () => {
    const h = createVoiceHarness();
    await h.start();
    await h.session.startScreenShare();
    await h.session.leaveVoice();
    expect(h.rooms[0]!.calls.slice(-3)).toEqual(['unpublish screen_share stop', 'unpublish screen_share_audio stop', 'disconnect']);
    expect(h.captures[0]!.map((t) => t.stops)).toEqual([1, 1]);

    const again = createVoiceHarness();
    await again.start();
    await again.session.startScreenShare();
    again.rooms[0]!.emit({ type: 'disconnected', reason: 'SERVER_SHUTDOWN' });
    expect(again.captures[0]!.map((t) => t.stops)).toEqual([1, 1]);
    expect(again.localScreen()).toBeNull();
  });
});

describe('volumes by person', () => {
  it('a member plays at the volume kept under their key, whatever their room name', async () => {
    const h = createVoiceHarness({ remote: ['member:bob'] });
    h.volumes.set('key-bob', 3);
    h.volumes.set('member:bob', 0.5);
    await h.start();
    h.rooms[0]!.emit({ type: 'trackSubscribed', identity: 'member:bob', track: fakeRemoteTrack('TR_b') });
    expect(h.entries[0]!.gain).toBe(3);
  });
});

describe('identity change and superseded switches', () => {
  it('a new room identity while connected leaves the room and joins again under it', async () => {
    const h = createVoiceHarness();
    await h.start();
    h.session.setInputs(h.inputs({ identity: 'New Name' }));
    await vi.waitFor(() => expect(h.rooms).toHaveLength(2));
    await vi.waitFor(() => expect(h.session.getView().connected).toBe(true));
    expect(h.rooms[0]!.calls).toContain('disconnect');
    expect(h.requests.filter((r) => r.method === 'GET').map((r) => r.path.split('identity=')[1])).toEqual(['me', 'New%20Name']);
    expect(h.sounds).toEqual(['selfJoin', 'selfLeave', 'selfJoin']);
  });

  it('a switch overtaken by another keeps only the newest microphone', async () => {
    const h = createVoiceHarness();
    await h.start();
    const first = h.session.switchDevice('mic-a');
    const second = h.session.switchDevice('mic-b');
    await Promise.all([first, second]);
    expect(h.pipelines.map((p) => [p.deviceId, p.cleanups])).toEqual([
      [null, 1],
      ['mic-a', 1],
      ['mic-b', 0],
    ]);
    expect(h.rooms[0]!.published[0]!.mediaStreamTrack).toBe(h.pipelines[2]!.track);
  });
});
