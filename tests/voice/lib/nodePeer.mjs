// A second participant in a voice room, from LiveKit's Node SDK: it speaks (a tone or a click
// train), listens (the level of another participant's audio over time, click arrivals), shares a
// screen (a moving pattern) and watches one (frame count and rate).
//
//   const peer = await joinPeer(media, { room: 'lounge', identity: 'Nell' });
//   const voice = await peer.publishTone({ frequency: 440 });
//   const ear = await peer.listen('Vic');           // waits for Vic's microphone
//   await waitFor(() => ear.level(500) > 0.01);     // RMS over the last 500 ms
//   await voice.mute(true);
//   await peer.leave();
//
// Every peer of a process shares the SDK's native library; `disposePeers()` releases it once
// the process is done with voice (after every peer has left).

import { createRequire } from 'node:module';
import { performance } from 'node:perf_hooks';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  AudioFrame,
  AudioSource,
  AudioStream,
  LocalAudioTrack,
  LocalVideoTrack,
  Room,
  TrackKind,
  TrackPublishOptions,
  TrackSource,
  VideoBufferType,
  VideoFrame,
  VideoSource,
  VideoStream,
  dispose,
} from '@livekit/rtc-node';
import { AccessToken } from 'livekit-server-sdk';

// The SDK logs every callback at debug level; the tests want only its warnings. Its logger and
// FFI client are not exported, so they are reached through the package's files (the same
// module instances the package itself uses).
const sdkRequire = createRequire(createRequire(import.meta.url).resolve('@livekit/rtc-node'));
sdkRequire('./log.cjs').log.level = 'warn';
const { FfiClient } = sdkRequire('./ffi_client.cjs');
const { LocalTrackMuteRequest, VideoEncoding } = sdkRequire('@livekit/rtc-ffi-bindings');

export const SAMPLE_RATE = 48_000;
const FRAME = 480; // 10 ms

/** The source names the desktop program's events use, keyed by the SDK's enum. */
const SOURCE_NAMES = {
  [TrackSource.SOURCE_MICROPHONE]: 'microphone',
  [TrackSource.SOURCE_CAMERA]: 'camera',
  [TrackSource.SOURCE_SCREENSHARE]: 'screen_share',
  [TrackSource.SOURCE_SCREENSHARE_AUDIO]: 'screen_share_audio',
};
export const sourceName = (source) => SOURCE_NAMES[source] ?? 'unknown';

/** A room token for `identity` in `room`, signed with the media server's key pair. */
export async function peerToken(media, room, identity) {
  const grant = new AccessToken(media.apiKey, media.apiSecret, { identity, ttl: '1h' });
  grant.addGrant({ roomJoin: true, room, canPublish: true, canSubscribe: true });
  return grant.toJwt();
}

/** Milliseconds on this process's monotonic clock (shared by every measurement here). */
export const now = () => performance.now();

/** RMS (0..1) of int16 samples. */
export function rms(samples) {
  if (samples.length === 0) return 0;
  let sum = 0;
  for (const s of samples) sum += (s / 32768) ** 2;
  return Math.sqrt(sum / samples.length);
}

/**
 * Joins `room` on the media server as `identity` (with a token it signs itself, or `token`).
 * @param {{url: string, apiKey?: string, apiSecret?: string}} media
 * @param {{room?: string, identity: string, token?: string, url?: string}} options
 */
export async function joinPeer(media, { room: roomName, identity, token, url = media.url }) {
  const room = new Room();
  const events = [];
  const record = (type) => (...args) => events.push({ type, at: now(), args });
  for (const type of ['trackMuted', 'trackUnmuted', 'trackSubscribed', 'trackUnsubscribed', 'trackPublished', 'trackUnpublished', 'participantConnected', 'participantDisconnected', 'activeSpeakersChanged', 'disconnected']) {
    room.on(type, record(type));
  }
  await room.connect(url, token ?? (await peerToken(media, roomName, identity)), { autoSubscribe: true, dynacast: false });
  const stops = [];

  /** The remote publication of `who` from `source` ('microphone', 'screen_share' ...), or null. */
  function publicationOf(who, source) {
    const participant = room.remoteParticipants.get(who);
    if (!participant) return null;
    for (const publication of participant.trackPublications.values()) {
      if (sourceName(publication.source) === source) return publication;
    }
    return null;
  }

  /** Waits (up to `timeoutMs`) until `who`'s track of `source` is subscribed; answers the track. */
  async function subscribed(who, source, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const publication = publicationOf(who, source);
      if (publication?.track && publication.subscribed) return publication.track;
      if (Date.now() > deadline) {
        const people = [...room.remoteParticipants.values()].map(
          (p) => `${p.identity}: ${[...p.trackPublications.values()].map((t) => sourceName(t.source)).join(',')}`,
        );
        throw new Error(`${identity}: no ${source} track of ${who} within ${timeoutMs} ms (in the room: ${people.join('; ') || 'nobody'})`);
      }
      await sleep(50);
    }
  }

  /** Publishes an audio source; `fill(frame, startSample)` writes each 10 ms frame. */
  async function publishAudio(name, fill, { queueMs = 50, dtx = false } = {}) {
    const source = new AudioSource(SAMPLE_RATE, 1, queueMs);
    const track = LocalAudioTrack.createAudioTrack(name, source);
    const publication = await room.localParticipant.publishTrack(
      track,
      new TrackPublishOptions({ source: TrackSource.SOURCE_MICROPHONE, dtx }),
    );
    let running = true;
    let samples = 0;
    const pump = (async () => {
      while (running) {
        const frame = AudioFrame.create(SAMPLE_RATE, 1, FRAME);
        fill(frame.data, samples);
        samples += FRAME;
        // Resolves once the frame is queued; the queue drains in real time, which paces this loop.
        await source.captureFrame(frame).catch(() => {
          running = false;
        });
      }
    })();
    const stop = async () => {
      if (!running) return;
      running = false;
      await pump;
      await room.localParticipant?.unpublishTrack(publication.sid).catch(() => {});
      await track.close().catch(() => {});
    };
    stops.push(stop);
    return {
      sid: publication.sid,
      source,
      /** Mutes or unmutes the published track (the room sees it muted; nothing is sent). */
      async mute(muted) {
        FfiClient.instance.request({
          message: { case: 'localTrackMute', value: new LocalTrackMuteRequest({ trackHandle: track.ffi_handle.handle, mute: muted }) },
        });
      },
      stop,
    };
  }

  const peer = {
    identity,
    room,
    /** Every room event so far: {type, at (ms, `now()`), args}. */
    events,

    /** Answers {muted, sid} of `who`'s `source` track as the room announced it, or null. */
    track(who, source = 'microphone') {
      const publication = publicationOf(who, source);
      return publication ? { sid: publication.sid, muted: publication.muted === true } : null;
    },

    /** Identities the media server lists as speaking now (its own detection). */
    speakers: () => events.filter((e) => e.type === 'activeSpeakersChanged').at(-1)?.args[0].map((p) => p.identity) ?? [],

    /** Publishes a continuous sine as the microphone. */
    publishTone({ frequency = 440, amplitude = 0.25 } = {}) {
      let gain = amplitude;
      return publishAudio('microphone', (data, start) => {
        for (let i = 0; i < data.length; i++) data[i] = Math.round(32767 * gain * Math.sin((2 * Math.PI * frequency * (start + i)) / SAMPLE_RATE));
      }).then((published) => ({ ...published, setAmplitude: (value) => (gain = value) }));
    },

    /**
     * Publishes raw 48 kHz mono s16le `pcm` as the microphone, over and over, with discontinuous
     * transmission as a browser's microphone has it (a speaker's pauses send next to nothing).
     */
    publishPcm(pcm, { dtx = true } = {}) {
      const samples = new Int16Array(pcm.buffer, pcm.byteOffset, Math.floor(pcm.length / 2));
      return publishAudio(
        'microphone',
        (data, start) => {
          for (let i = 0; i < data.length; i++) data[i] = samples[(start + i) % samples.length];
        },
        { dtx },
      );
    },

    /**
     * Publishes a click train as the microphone: a 5 ms burst of a 2 kHz tone every `periodMs`,
     * silence between. `clicks` lists when each click is due to leave the source (ms, `now()`):
     * the time its frame was queued plus what was queued before it.
     */
    async publishClicks({ periodMs = 500, amplitude = 0.5 } = {}) {
      const clicks = [];
      const period = Math.round((periodMs * SAMPLE_RATE) / 1000);
      const burst = Math.round(0.005 * SAMPLE_RATE);
      let published = null;
      published = await publishAudio('microphone', (data, start) => {
        for (let i = 0; i < data.length; i++) {
          const phase = (start + i) % period;
          if (phase === 0 && published) clicks.push(now() + published.source.queuedDuration + (i * 1000) / SAMPLE_RATE);
          data[i] = phase < burst ? Math.round(32767 * amplitude * Math.sin((2 * Math.PI * 2000 * phase) / SAMPLE_RATE)) : 0;
        }
      });
      return { ...published, clicks };
    },

    /**
     * Listens to `who`'s track of `source` (waits up to `timeoutMs` for it): keeps the RMS of each
     * 10 ms frame with its arrival time and the onsets of clicks (a frame above `onsetLevel` after
     * at least 100 ms below it).
     */
    async listen(who, { source = 'microphone', timeoutMs = 30_000, onsetLevel = 0.05 } = {}) {
      const track = await subscribed(who, source, timeoutMs);
      const frames = [];
      const onsets = [];
      let quietSince = -Infinity;
      let open = true;
      const stream = new AudioStream(track, { sampleRate: SAMPLE_RATE, numChannels: 1, frameSizeMs: 10 });
      const reader = stream.getReader();
      (async () => {
        while (open) {
          const { done, value } = await reader.read().catch(() => ({ done: true }));
          if (done) break;
          const at = now();
          const level = rms(value.data);
          frames.push({ at, level });
          if (frames.length > 6000) frames.splice(0, 3000);
          if (level >= onsetLevel) {
            if (at - quietSince >= 100) {
              // Where in the frame the click starts: the first sample above the level.
              const first = value.data.findIndex((s) => Math.abs(s) / 32768 >= onsetLevel);
              onsets.push(at - ((value.data.length - Math.max(first, 0)) * 1000) / SAMPLE_RATE);
            }
            quietSince = Infinity;
          } else if (quietSince === Infinity || quietSince === -Infinity) {
            quietSince = at;
          }
        }
      })();
      const close = async () => {
        open = false;
        await reader.cancel().catch(() => {});
      };
      stops.push(close);
      return {
        sid: track.sid,
        frames,
        onsets,
        /** The RMS over the frames that arrived in the last `ms` (0 when none did). */
        level(ms = 500) {
          const since = now() - ms;
          const recent = frames.filter((f) => f.at >= since);
          if (recent.length === 0) return 0;
          return Math.sqrt(recent.reduce((sum, f) => sum + f.level ** 2, 0) / recent.length);
        },
        /** How many frames arrived in the last `ms`. */
        framesIn: (ms) => frames.filter((f) => f.at >= now() - ms).length,
        close,
      };
    },

    /**
     * Publishes a screen share of `width` x `height` at `fps`: a white bar sweeping across a dark
     * grey field, so every frame differs from the one before. `sent` counts the frames.
     */
    async publishScreen({ width = 640, height = 360, fps = 15, maxBitrate = 3_000_000 } = {}) {
      const source = new VideoSource(width, height);
      const track = LocalVideoTrack.createVideoTrack('screen', source);
      const publication = await room.localParticipant.publishTrack(
        track,
        new TrackPublishOptions({
          source: TrackSource.SOURCE_SCREENSHARE,
          simulcast: false,
          videoEncoding: new VideoEncoding({ maxBitrate: BigInt(maxBitrate), maxFramerate: fps }),
        }),
      );
      const state = { sid: publication.sid, sent: 0 };
      let running = true;
      const started = now();
      const pump = (async () => {
        const data = new Uint8Array(width * height * 4);
        while (running) {
          const bar = Math.floor((state.sent * 8) % width);
          for (let y = 0; y < height; y++) {
            for (let x = 0; x < width; x++) {
              const o = (y * width + x) * 4;
              const on = x >= bar && x < bar + 24;
              data[o] = on ? 255 : 40;
              data[o + 1] = on ? 255 : 40 + ((y * 2) % 64);
              data[o + 2] = on ? 255 : 90;
              data[o + 3] = 255;
            }
          }
          source.captureFrame(new VideoFrame(data, width, height, VideoBufferType.RGBA), BigInt(Math.round(now() * 1000)));
          state.sent += 1;
          const due = started + (state.sent * 1000) / fps;
          await sleep(Math.max(0, due - now()));
        }
      })();
      const stop = async () => {
        if (!running) return;
        running = false;
        await pump;
        await room.localParticipant?.unpublishTrack(publication.sid).catch(() => {});
        await track.close().catch(() => {});
      };
      stops.push(stop);
      return Object.assign(state, { stop });
    },

    /**
     * Watches `who`'s video of `source` (waits up to `timeoutMs` for it): keeps the arrival time
     * and size of every frame, and the mean brightness (0..255) of every `brightnessEvery`th.
     */
    async watch(who, { source = 'screen_share', timeoutMs = 30_000, brightnessEvery = 10 } = {}) {
      const track = await subscribed(who, source, timeoutMs);
      const frames = [];
      let open = true;
      const reader = new VideoStream(track).getReader();
      (async () => {
        while (open) {
          const { done, value } = await reader.read().catch(() => ({ done: true }));
          if (done) break;
          const entry = { at: now(), width: value.frame.width, height: value.frame.height, timestampUs: value.timestampUs };
          if (frames.length % brightnessEvery === 0) {
            const rgba = value.frame.convert(VideoBufferType.RGBA).data;
            let sum = 0;
            for (let i = 0; i < rgba.length; i += 4 * 97) sum += rgba[i] + rgba[i + 1] + rgba[i + 2];
            entry.brightness = sum / (3 * Math.ceil(rgba.length / (4 * 97)));
          }
          frames.push(entry);
          if (frames.length > 20_000) frames.splice(0, 10_000);
        }
      })();
      const close = async () => {
        open = false;
        await reader.cancel().catch(() => {});
      };
      stops.push(close);
      return {
        sid: track.sid,
        frames,
        /** Frames per second over the last `ms`. */
        fps: (ms = 2000) => (frames.filter((f) => f.at >= now() - ms).length * 1000) / ms,
        close,
      };
    },

    /** Leaves the room: stops what it publishes and listens to, then disconnects. */
    async leave() {
      for (const stop of stops.splice(0).reverse()) await stop().catch(() => {});
      await room.disconnect().catch(() => {});
    },
  };
  return peer;
}

/** Releases the SDK's native library; call once when no peer is left in this process. */
export const disposePeers = () => dispose();

export { TrackKind };
