// @vitest-environment happy-dom
// The voice session in the desktop program: the same session over the host room, the host's
// remote audio output and the host's screen capture, with a scripted host behind them.
import { describe, expect, it } from 'vitest';
import { createHostRoomWith } from '../room/hostRoom';
import { FakeVoiceHost, fakeTrack } from '../testing/fakeVoiceHost';
import { createVoiceHarness } from '../testing/voiceSessionHarness';
import { createHostAudioOutput } from './hostAudioOutput';
import { captureHostScreen } from './hostScreenCapture';

async function inHost() {
  const host = new FakeVoiceHost();
  const h = createVoiceHarness();
  const previews: ReturnType<typeof fakeTrack>[] = [];
  h.deps.createRoom = (settings) => createHostRoomWith(settings, host.deps());
  h.deps.remoteAudio = createHostAudioOutput(host.invoke, host.levels);
  const streamOf = (track: MediaStreamTrack) =>
    ({ id: `stream-${track.id}`, getTracks: () => [track], getVideoTracks: () => [track], getAudioTracks: () => [] }) as unknown as MediaStream;
  h.deps.captureScreen = () =>
    captureHostScreen((key) => {
      const track = fakeTrack('video', `preview-${key}`);
      previews.push(track);
      return { track, stop: () => track.stop() };
    }, streamOf);
  h.deps.streamOf = streamOf;
  await h.start();
  await host.nextPoll();
  return { host, h, previews };
}

const voice = { sid: 'TR_bob', kind: 'audio', source: 'microphone', muted: false };
const screen = { sid: 'TR_bobscreen', kind: 'video', source: 'screen_share', muted: false };

describe('the session over the host', () => {
  it('joins, publishes the microphone and hears a remote voice at its volume; deafening silences it', async () => {
    const { host, h } = await inHost();
    expect(h.session.getView().connected).toBe(true);
    expect(host.commands()).toEqual(['voice_connect', 'voice_publish_audio']);
    expect(host.callsOf('voice_connect')).toEqual([{ url: 'ws://127.0.0.1:7880', token: 'room-token', retryDelaysMs: [0, 1000] }]);

    h.volumes.set('bob', 1.5);
    await host.emit({ type: 'participantConnected', identity: 'bob' }, { type: 'trackSubscribed', identity: 'bob', track: voice });
    expect(h.participantsChanges.at(-1)).toEqual(['lounge', ['me', 'bob']]);
    await h.session.toggleDeafen();
    await h.session.toggleDeafen();
    expect(host.callsOf('voice_set_volume')).toEqual([
      { trackSid: 'TR_bob', volume: 1.5 },
      { trackSid: 'TR_bob', volume: 0 },
      { trackSid: 'TR_bob', volume: 1.5 },
    ]);
    expect(host.callsOf('voice_mute')).toEqual([{ sid: 'TR_mic', muted: true }]);
  });

  it("shows another's screen share from the host frames and drops it when it ends", async () => {
    const { host, h } = await inHost();
    await host.emit({ type: 'trackSubscribed', identity: 'bob', track: screen });
    expect([...h.shares().keys()]).toEqual(['bob']);
    expect(host.frameViews.map((v) => [v.key, v.stopped])).toEqual([['TR_bobscreen', false]]);
    await host.emit({ type: 'trackUnsubscribed', identity: 'bob', track: screen });
    expect(h.shares().size).toBe(0);
    expect(host.frameViews[0]!.stopped).toBe(true);
  });

  it('shares the screen through the host, previewing its own frames, and stops it', async () => {
    const { host, h, previews } = await inHost();
    await h.session.startScreenShare();
    expect(h.session.getView().sharing).toBe(true);
    expect(previews.map((t) => t.id)).toEqual(['preview-local']);
    expect(host.callsOf('voice_screen_start')).toEqual([{ maxFramerate: 60, maxBitrate: 3_000_000 }]);
    expect(h.localScreen()?.getVideoTracks()[0]).toBe(previews[0]);
    await h.session.stopScreenShare();
    expect(host.commands().slice(-1)).toEqual(['voice_screen_stop']);
    expect(previews[0]!.stopped).toBe(true);
  });

  it('a screen capture the host ends by itself ends the share', async () => {
    const { host, h, previews } = await inHost();
    await h.session.startScreenShare();
    await host.emit({ type: 'trackUnpublished', identity: 'me', track: { ...screen, sid: 'TR_screen' } });
    expect(h.session.getView().sharing).toBe(false);
    expect(h.sounds.at(-1)).toBe('screenShareStop');
    expect(previews[0]!.stopped).toBe(true);
    // The host had ended it already: it is not asked to stop again.
    expect(host.commands()).not.toContain('voice_screen_stop');
  });

  it('leaving tells the host; a disconnect from the host ends the session', async () => {
    const first = await inHost();
    await first.h.session.leaveVoice();
    expect(first.host.commands().slice(-1)).toEqual(['voice_disconnect']);

    const second = await inHost();
    await second.host.emit({ type: 'disconnected', reason: 'ROOM_DELETED' });
    expect(second.h.session.getView().connected).toBe(false);
    expect(second.h.sounds.at(-1)).toBe('selfLeave');
    expect(second.h.logs.at(-1)).toBe('[VoiceRoom] disconnected, reason: ROOM_DELETED');
  });
});
