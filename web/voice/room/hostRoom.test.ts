// @vitest-environment happy-dom
// The desktop room adapter over a scripted host: what it asks the host, how the host's events
// reach the session, the poll loop's life, the microphone tap and the statistics.
import { describe, expect, it, vi } from 'vitest';
import { createHostAudioOutput } from '../session/hostAudioOutput';
import { readVoiceStats } from '../session/voiceStats';
import { FakeVoiceHost, fakeTrack, settle } from '../testing/fakeVoiceHost';
import { CLIENT_INITIATED, createHostRoomWith, retryDelays } from './hostRoom';
import { int16ToBase64 } from './pcmFraming';
import type { RoomEvent } from './roomAdapter';
import { MICROPHONE_PUBLISH, ROOM_SETTINGS, SCREEN_PUBLISH } from './roomSettings';

async function connected(answer?: unknown) {
  const host = new FakeVoiceHost();
  if (answer !== undefined) host.answers.set('voice_connect', answer);
  const room = createHostRoomWith(ROOM_SETTINGS, host.deps());
  const events: RoomEvent[] = [];
  room.on((event) => events.push(event));
  await room.connect('wss://media.example', 'secret-token');
  await host.nextPoll();
  return { host, room, events };
}

const mic = { sid: 'TR_a', kind: 'audio', source: 'microphone', muted: false };
const screen = { sid: 'TR_v', kind: 'video', source: 'screen_share', muted: false };

describe('connecting', () => {
  it('passes address, token and the reconnection policy, takes the identity and the others present, and starts polling', async () => {
    const { host, room } = await connected({
      identity: 'Ann',
      participants: [
        { identity: 'bob', tracks: [mic] },
        { identity: 'Ann', tracks: [] },
      ],
    });
    // One retry at once, one after a second, then give up.
    expect(host.callsOf('voice_connect')).toEqual([{ url: 'wss://media.example', token: 'secret-token', retryDelaysMs: [0, 1000] }]);
    expect(room.localIdentity()).toBe('Ann');
    expect(room.remoteIdentities()).toEqual(['bob']);
    expect(host.pollsStarted).toBe(1);
  });

  it('a refused connection rejects with the host text and polls nothing', async () => {
    const host = new FakeVoiceHost();
    host.answers.set('voice_connect', 'the media server address is not secure');
    const room = createHostRoomWith(ROOM_SETTINGS, host.deps());
    await expect(room.connect('ws://far.example', 't')).rejects.toBe('the media server address is not secure');
    expect(host.pollsStarted).toBe(0);
    expect(room.localIdentity()).toBe('');
  });
});

describe('retryDelays', () => {
  const policy = (next: (retry: number) => number | null) => ({ adaptiveStream: true, nextRetryDelayMs: next });
  it.each<[string, (retry: number) => number | null, number[]]>([
    ['no retry', () => null, []],
    ['three, growing', (n) => (n < 3 ? 500 * n : null), [0, 500, 1000]],
    ['a negative delay counts as none', (n) => (n < 1 ? -5 : null), [0]],
    ['never giving up is cut at ten', () => 2000, Array.from({ length: 10 }, () => 2000)],
  ])('%s', (_case, next, expected) => {
    expect(retryDelays(policy(next))).toEqual(expected);
  });
});

describe('events', () => {
  it('the connection lost and back again reach the session', async () => {
    const { host, events } = await connected();
    await host.emit({ type: 'reconnecting' }, { type: 'reconnected' });
    expect(events).toEqual([{ type: 'reconnecting' }, { type: 'reconnected' }]);
  });

  it('become room events, in order, with the participant list current when each arrives', async () => {
    const { host, room, events } = await connected();
    const seen: string[][] = [];
    room.on(() => seen.push(room.remoteIdentities()));
    await host.emit(
      { type: 'participantConnected', identity: 'bob' },
      { type: 'trackPublished', identity: 'bob', track: screen },
      { type: 'trackMuted', identity: 'me', local: true, track: { ...mic, sid: 'TR_mine' } },
      { type: 'trackUnmuted', identity: 'bob', local: false, track: mic },
      { type: 'connectionQualityChanged', identity: 'me', local: true, quality: 'good' },
      { type: 'activeSpeakers', identities: ['bob'] },
      { type: 'something new', identity: 'bob' },
      { type: 'trackUnpublished', identity: 'bob', track: screen },
      { type: 'participantDisconnected', identity: 'bob' },
    );
    expect(events).toEqual([
      { type: 'participantConnected', identity: 'bob' },
      { type: 'trackPublished', identity: 'bob', kind: 'video', source: 'screen_share' },
      { type: 'trackMuted', identity: 'me', local: true, kind: 'audio', source: 'microphone' },
      { type: 'trackUnmuted', identity: 'bob', local: false, kind: 'audio', source: 'microphone' },
      { type: 'connectionQualityChanged', identity: 'me', local: true, quality: 'good' },
      { type: 'trackUnpublished', identity: 'bob', kind: 'video', source: 'screen_share' },
      { type: 'participantDisconnected', identity: 'bob' },
    ]);
    expect(seen).toEqual([['bob'], ['bob'], ['bob'], ['bob'], ['bob'], ['bob'], []]);
    expect(host.pollsStarted).toBe(2);
  });

  it('a subscribed voice is a stand-in the host plays; a screen share is the host frames of that track', async () => {
    const { host, events } = await connected();
    await host.emit(
      { type: 'trackSubscribed', identity: 'bob', track: mic },
      { type: 'trackSubscribed', identity: 'bob', track: screen },
    );
    const [voice, share] = events.map((e) => (e.type === 'trackSubscribed' ? e.track : null));
    expect(voice).toMatchObject({ sid: 'TR_a', kind: 'audio', source: 'microphone', mediaStreamTrack: null });
    expect(share).toMatchObject({ sid: 'TR_v', kind: 'video', source: 'screen_share' });
    expect(host.frameViews.map((v) => v.key)).toEqual(['TR_v']);
    expect(share?.mediaStreamTrack).toBe(host.frameViews[0]!.track);

    const element = share!.attach();
    expect(element.tagName).toBe('VIDEO');
    await host.emit({ type: 'trackUnsubscribed', identity: 'bob', track: screen });
    const gone = events.at(-1);
    // The same track object leaves, so the session takes its elements off.
    expect(gone).toEqual({ type: 'trackUnsubscribed', identity: 'bob', track: share });
    expect(share!.detach()).toEqual([element]);
    expect(host.frameViews[0]!.stopped).toBe(true);
  });

  it('levels are shared with the remote audio output, which sets volumes on the host', async () => {
    const { host, events } = await connected();
    const output = createHostAudioOutput(host.invoke, host.levels);
    await host.emit({ type: 'trackSubscribed', identity: 'bob', track: mic });
    const track = events[0]!.type === 'trackSubscribed' ? events[0].track : null;
    const entry = output.add('bob', track!, 2.5);
    await host.emit({ type: 'levels', levels: { TR_a: 0.25, TR_other: 0.5 } });
    expect(entry.level()).toBe(0.25);
    entry.setGain(0);
    await settle();
    expect(host.callsOf('voice_set_volume')).toEqual([
      { trackSid: 'TR_a', volume: 2.5 },
      { trackSid: 'TR_a', volume: 0 },
    ]);
  });
});

describe('the poll loop', () => {
  it('stops when the page leaves; a poll answered or failing after that is quiet', async () => {
    for (const ending of ['answer', 'failure'] as const) {
      const { host, room, events } = await connected();
      await room.disconnect();
      expect(host.commands()).toEqual(['voice_connect', 'voice_disconnect']);
      expect(events).toEqual([{ type: 'disconnected', reason: CLIENT_INITIATED }]);
      if (ending === 'answer') await host.emit({ type: 'participantConnected', identity: 'late' });
      else await host.failPoll('no room');
      expect(events).toHaveLength(1);
      expect(host.pollsStarted).toBe(1);
      expect(room.remoteIdentities()).toEqual([]);
    }
  });

  it('a poll failing while connected ends the room with its text and lets the host go', async () => {
    const { host, events } = await connected();
    await host.failPoll('the room engine stopped');
    expect(events).toEqual([{ type: 'disconnected', reason: 'the room engine stopped' }]);
    expect(host.commands()).toEqual(['voice_connect', 'voice_disconnect']);
    expect(host.polling).toBe(false);
  });

  it('a poll answered with anything but a list ends the room rather than asking again at once', async () => {
    const { host, events } = await connected();
    await host.emit();
    expect(host.pollsStarted).toBe(2);
    await host.answerPoll(null);
    expect(host.pollsStarted).toBe(2);
    expect(events).toEqual([{ type: 'disconnected', reason: 'the room engine answered the event poll with no list' }]);
    expect(host.commands()).toEqual(['voice_connect', 'voice_disconnect']);
  });

  it('a listener that throws leaves the loop running', async () => {
    const { host, room, events } = await connected();
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const stop = room.on(() => {
      throw new Error('listener fault');
    });
    await host.emit({ type: 'participantConnected', identity: 'bob' });
    stop();
    await host.emit({ type: 'participantConnected', identity: 'eve' });
    expect(events.map((e) => e.type === 'participantConnected' && e.identity)).toEqual(['bob', 'eve']);
    expect(logged).toHaveBeenCalledTimes(1);
    logged.mockRestore();
  });

  it("the host's own disconnect ends the loop and every tap and frame view", async () => {
    const { host, room, events } = await connected();
    await room.publishTrack(fakeTrack('audio', 'mic'), MICROPHONE_PUBLISH);
    await host.emit({ type: 'trackSubscribed', identity: 'bob', track: screen }, { type: 'disconnected', reason: 'SERVER_SHUTDOWN' });
    expect(events.at(-1)).toEqual({ type: 'disconnected', reason: 'SERVER_SHUTDOWN' });
    expect(host.pollsStarted).toBe(1);
    expect(host.taps[0]!.stopped).toBe(true);
    expect(host.frameViews[0]!.stopped).toBe(true);
    // Nothing left to leave.
    await room.disconnect();
    expect(host.commands()).not.toContain('voice_disconnect');
  });
});

describe('the microphone', () => {
  const pcm = Int16Array.from({ length: 960 }, (_, i) => i - 480);

  it('is published with its settings and its frames pushed as Base64, not while muted', async () => {
    const { host, room } = await connected();
    const track = fakeTrack('audio', 'processed');
    const handle = await room.publishTrack(track, MICROPHONE_PUBLISH);
    expect(host.callsOf('voice_publish_audio')).toEqual([{ name: 'microphone', maxBitrate: 64_000, dtx: true }]);
    expect(host.taps[0]!.track).toBe(track);
    host.taps[0]!.send(pcm);
    await handle.mute();
    expect(handle.isMuted).toBe(true);
    host.taps[0]!.send(pcm);
    await handle.unmute();
    host.taps[0]!.send(pcm);
    await settle();
    expect(host.callsOf('voice_push_audio')).toEqual([{ pcm: int16ToBase64(pcm) }, { pcm: int16ToBase64(pcm) }]);
    expect(host.callsOf('voice_mute')).toEqual([
      { sid: 'TR_mic', muted: true },
      { sid: 'TR_mic', muted: false },
    ]);
  });

  it("takes the voices' levels that come back with the answers", async () => {
    const { host, room } = await connected();
    await room.publishTrack(fakeTrack('audio', 'processed'), MICROPHONE_PUBLISH);
    host.answers.set('voice_push_audio', { levels: { TR_a: 0.3, TR_b: 'loud' } });
    host.taps[0]!.send(pcm);
    await settle();
    expect(host.levels.level('TR_a')).toBe(0.3);
    expect(host.levels.level('TR_b')).toBe(0);
    // An answer without levels changes nothing.
    host.answers.set('voice_push_audio', null);
    host.taps[0]!.send(pcm);
    await settle();
    expect(host.levels.level('TR_a')).toBe(0.3);
  });

  it('a mute by the media server holds the sound back too', async () => {
    const { host, room } = await connected();
    const handle = await room.publishTrack(fakeTrack('audio', 'processed'), MICROPHONE_PUBLISH);
    await host.emit({ type: 'trackMuted', identity: 'me', local: true, track: { ...mic, sid: 'TR_mic' } });
    expect(handle.isMuted).toBe(true);
    host.taps[0]!.send(pcm);
    await settle();
    expect(host.callsOf('voice_push_audio')).toEqual([]);
  });

  it('a replaced track is tapped instead, muted if it was; unpublishing stops the tap', async () => {
    const { host, room } = await connected();
    const handle = await room.publishTrack(fakeTrack('audio', 'first'), MICROPHONE_PUBLISH);
    await handle.mute();
    const next = fakeTrack('audio', 'second');
    await handle.replaceTrack(next);
    expect(host.taps.map((t) => t.stopped)).toEqual([true, false]);
    expect(handle.mediaStreamTrack).toBe(next);
    host.taps[1]!.send(pcm);
    await settle();
    expect(host.callsOf('voice_push_audio')).toEqual([]);
    await room.unpublishTrack(handle, true);
    expect(host.taps[1]!.stopped).toBe(true);
    expect(host.callsOf('voice_unpublish')).toEqual([{ sid: 'TR_mic' }]);
    expect(next.stopped).toBe(true);
  });

  it('a tap that cannot start takes the publication back', async () => {
    const { host, room } = await connected();
    const deps = host.deps();
    const failing = createHostRoomWith(ROOM_SETTINGS, { ...deps, tapMicrophone: () => Promise.reject(new Error('no worklet')) });
    await failing.connect('wss://media.example', 't');
    await expect(failing.publishTrack(fakeTrack('audio', 'x'), MICROPHONE_PUBLISH)).rejects.toThrow('no worklet');
    expect(host.callsOf('voice_unpublish')).toEqual([{ sid: 'TR_mic' }]);
    await room.disconnect();
  });
});

describe('the screen share', () => {
  it('asks the host to capture and publish; the page track is the preview; unpublishing stops both', async () => {
    const { host, room } = await connected();
    const preview = fakeTrack('video', 'preview');
    const handle = await room.publishTrack(preview, SCREEN_PUBLISH);
    expect(host.callsOf('voice_screen_start')).toEqual([{ maxFramerate: 60, maxBitrate: 3_000_000 }]);
    expect(handle).toMatchObject({ kind: 'video', source: 'screen_share', mediaStreamTrack: preview });
    await room.unpublishTrack(handle, true);
    expect(host.commands()).toEqual(['voice_connect', 'voice_screen_start', 'voice_screen_stop']);
    expect(preview.stopped).toBe(true);
  });

  it('screen sound cannot be published here', async () => {
    const { room } = await connected();
    await expect(
      room.publishTrack(fakeTrack('audio', 's'), { name: 'screen-audio', source: 'screen_share_audio' }),
    ).rejects.toThrow('screen_share_audio');
  });
});

describe('statistics', () => {
  it('reach the panel from either form of the host statistics', async () => {
    const { host, room } = await connected();
    host.answers.set('voice_get_stats', {
      receiving: [
        { inboundRtp: { rtc: { id: 'in1', timestamp: '17' }, stream: { ssrc: 1, kind: 'audio' }, received: { packetsLost: '3', jitter: 0.012 }, inbound: { bytesReceived: '20480', audioLevel: 0.4 } } },
      ],
      sending: [{ type: 'outbound-rtp', id: 'out1', kind: 'audio', bytesSent: 4096, packetsSent: 50 }],
    });
    const stats = readVoiceStats(await room.getStats(), 0.1, undefined, null);
    expect(stats).toEqual({
      micLevel: 0.1,
      denoise: undefined,
      quality: null,
      inJitter: 0.012,
      inPacketsLost: 3,
      inAudioLevel: 0.4,
      inBytesReceived: 20480,
      outBytesSent: 4096,
      outPacketsSent: 50,
    });
  });

  it('a failing request gives no reports rather than an error', async () => {
    const { host, room } = await connected();
    host.answers.set('voice_get_stats', 'no room');
    expect(await room.getStats()).toEqual({ receiving: null, sending: null });
  });
});
