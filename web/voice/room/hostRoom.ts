// The room adapter of the desktop program, whose web view has no WebRTC: the host's room engine
// carries the room (the `voice_*` commands) and this page drives it, with the same reconnection
// policy as a browser's room. Room events come from a long poll that runs while connected;
// remote voices play in the host (their tracks here are stand-ins), remote screen shares arrive
// as pictures drawn into a canvas; the microphone is tapped as 10 ms int16 frames and pushed to
// the host; a screen share is captured by the host.
import { errorText, invokeHost } from '../../foundation/host/hostBridge';
import type { HostInvoke } from '../../foundation/host/hostCommands';
import {
  levelsOfAnswer,
  parseConnectAnswer,
  parseHostEvent,
  plainRoomEvent,
  type HostEvent,
  type HostTrackInfo,
} from './hostEvents';
import { startFrameView, type FrameView } from './hostFrames';
import type { LevelBoard } from './hostLevels';
import { hostStatsReports } from './hostStats';
import { int16ToBase64 } from './pcmFraming';
import { startPcmTap, type PcmTap } from './pcmTap';
import type {
  LocalTrackHandle,
  PublishSettings,
  RemoteTrackRef,
  RoomAdapter,
  RoomEvent,
  RoomEventListener,
  RoomSettings,
  RoomStatsReports,
  TrackKind,
} from './roomAdapter';


/** What the host room takes from the page; tests hand in stand-ins. */
export interface HostRoomDeps {
  invoke: HostInvoke;
  /** Shared with the remote audio output, which reads each voice's level from it. */
  levels: LevelBoard;
  tapMicrophone(track: MediaStreamTrack, onMessage: (pcm: Int16Array) => void): Promise<PcmTap>;
  showFrames(key: string): FrameView;
  /** A new element playing the track, or a silent one for a voice the host plays. */
  mediaElement(kind: TrackKind, track: MediaStreamTrack | null): HTMLMediaElement;
}

/** The reason given to listeners when this page leaves the room itself. */
export const CLIENT_INITIATED = 'client initiated';

/** More retries than the host takes; a policy that never gives up is cut there. */
export const MAX_RETRIES = 10;

/** The policy's delays before each retry, for the host's engine: its retries end with the list. */
export function retryDelays(settings: RoomSettings): number[] {
  const delays: number[] = [];
  for (let retry = 0; retry < MAX_RETRIES; retry++) {
    const delay = settings.nextRetryDelayMs(retry);
    if (delay === null) break;
    delays.push(Math.max(0, delay));
  }
  return delays;
}

function browserMediaElement(kind: TrackKind, track: MediaStreamTrack | null): HTMLMediaElement {
  const element = document.createElement(kind === 'video' ? 'video' : 'audio');
  element.muted = true;
  if (element instanceof HTMLVideoElement) element.playsInline = true;
  if (track) {
    element.srcObject = new MediaStream([track]);
    element.play().catch(() => undefined);
  }
  return element;
}

export function browserHostRoomDeps(levels: LevelBoard): HostRoomDeps {
  return {
    invoke: invokeHost,
    levels,
    tapMicrophone: (track, onMessage) => startPcmTap(track, onMessage),
    showFrames: (key) => startFrameView(key),
    mediaElement: browserMediaElement,
  };
}

interface RemoteRecord {
  readonly ref: RemoteTrackRef;
  readonly frames: FrameView | null;
}

interface PublishedRecord {
  readonly sid: string;
  readonly source: PublishSettings['source'];
  track: MediaStreamTrack;
  tap: PcmTap | null;
  /** Muted by this page or, for the room's own reasons, by the media server. */
  muted: boolean;
}

class HostRoom implements RoomAdapter {
  private readonly listeners = new Set<RoomEventListener>();
  private identity = '';
  private readonly remote = new Set<string>();
  private readonly tracks = new Map<string, RemoteRecord>();
  private readonly published = new Map<LocalTrackHandle, PublishedRecord>();
  private connected = false;
  /** Counts connections, so that a poll answered after the room was left is dropped. */
  private generation = 0;

  constructor(
    private readonly deps: HostRoomDeps,
    private readonly settings: RoomSettings,
  ) {}

  private emit(event: RoomEvent): void {
    for (const listener of [...this.listeners]) listener(event);
  }

  // --- connection --------------------------------------------------------------------------------

  async connect(url: string, token: string): Promise<void> {
    const retryDelaysMs = retryDelays(this.settings);
    const answer = parseConnectAnswer(await this.deps.invoke('voice_connect', { url, token, retryDelaysMs }));
    this.identity = answer.identity;
    this.remote.clear();
    for (const participant of answer.participants) this.remote.add(participant.identity);
    this.connected = true;
    const generation = ++this.generation;
    void this.pollLoop(generation);
  }

  async disconnect(): Promise<void> {
    if (!this.connected) return;
    this.leave();
    try {
      await this.deps.invoke('voice_disconnect');
    } finally {
      this.emit({ type: 'disconnected', reason: CLIENT_INITIATED });
    }
  }

  /** Forgets the connection: the poll loop ends, the taps and frame views stop. */
  private leave(): void {
    this.connected = false;
    this.generation++;
    for (const record of this.published.values()) {
      record.tap?.stop();
      record.tap = null;
    }
    this.published.clear();
    for (const record of this.tracks.values()) record.frames?.stop();
    this.tracks.clear();
    this.remote.clear();
    this.deps.levels.clear();
  }

  private live(generation: number): boolean {
    return this.connected && generation === this.generation;
  }

  private async pollLoop(generation: number): Promise<void> {
    while (this.live(generation)) {
      let answer: unknown[];
      try {
        const events = await this.deps.invoke('voice_poll_events');
        // Anything but a list would have the loop ask again at once, for ever.
        if (!Array.isArray(events)) throw new Error('the room engine answered the event poll with no list');
        answer = events;
      } catch (error) {
        // A poll that fails after the room was left tells nothing; one that fails while connected
        // ends the room, and the host is told to let it go too.
        if (!this.live(generation)) return;
        this.leave();
        this.deps.invoke('voice_disconnect').catch(() => undefined);
        this.emit({ type: 'disconnected', reason: errorText(error) });
        return;
      }
      for (const raw of answer) {
        if (!this.live(generation)) return;
        const event = parseHostEvent(raw);
        if (!event) continue;
        try {
          this.handle(event);
        } catch (error) {
          // A listener's fault must not end the loop that carries the whole room.
          console.error('[VoiceRoom] room event failed:', error);
        }
      }
    }
  }

  // --- events ------------------------------------------------------------------------------------

  private handle(event: HostEvent): void {
    switch (event.type) {
      case 'participantConnected':
        if (event.identity !== this.identity) this.remote.add(event.identity);
        break;
      case 'participantDisconnected':
        this.remote.delete(event.identity);
        break;
      case 'trackSubscribed':
        this.emit({ type: 'trackSubscribed', identity: event.identity, track: this.subscribe(event.track) });
        return;
      case 'trackUnsubscribed':
        this.emit({ type: 'trackUnsubscribed', identity: event.identity, track: this.unsubscribe(event.track) });
        return;
      case 'trackMuted':
      case 'trackUnmuted':
        // The media server may mute this user's track itself: the handle follows.
        if (event.local) {
          for (const record of this.published.values()) {
            if (record.sid === event.track.sid) record.muted = event.type === 'trackMuted';
          }
        }
        break;
      case 'trackUnpublished':
        if (event.identity === this.identity) this.screenEnded(event.track.sid);
        break;
      case 'levels':
        this.deps.levels.update(event.levels);
        return;
      case 'disconnected':
        this.leave();
        break;
      default:
        break;
    }
    const plain = plainRoomEvent(event);
    if (plain) this.emit(plain);
  }

  /**
   * The host ended its screen capture by itself (the capture failed or the screen went away): the
   * preview track says "ended", as a capture ended from the system's own controls does, so whoever
   * shares stops sharing.
   */
  private screenEnded(sid: string): void {
    for (const [handle, record] of this.published) {
      if (record.source !== 'screen_share' || record.sid !== sid) continue;
      this.published.delete(handle);
      record.track.dispatchEvent(new Event('ended'));
    }
  }

  private remoteRef(info: HostTrackInfo, track: MediaStreamTrack | null): RemoteTrackRef {
    const elements: HTMLMediaElement[] = [];
    const { deps } = this;
    return {
      sid: info.sid,
      kind: info.kind,
      source: info.source,
      mediaStreamTrack: track,
      attach() {
        const element = deps.mediaElement(info.kind, track);
        elements.push(element);
        return element;
      },
      detach() {
        const detached = elements.splice(0);
        for (const element of detached) element.srcObject = null;
        return detached;
      },
    };
  }

  private subscribe(info: HostTrackInfo): RemoteTrackRef {
    this.dropTrack(info.sid);
    // The host plays voices itself; a video is its frames, drawn here.
    const frames = info.kind === 'video' ? this.deps.showFrames(info.sid) : null;
    const ref = this.remoteRef(info, frames?.track ?? null);
    this.tracks.set(info.sid, { ref, frames });
    return ref;
  }

  private unsubscribe(info: HostTrackInfo): RemoteTrackRef {
    const record = this.tracks.get(info.sid);
    this.dropTrack(info.sid);
    return record?.ref ?? this.remoteRef(info, null);
  }

  private dropTrack(sid: string): void {
    this.tracks.get(sid)?.frames?.stop();
    this.tracks.delete(sid);
  }

  // --- publishing --------------------------------------------------------------------------------

  async publishTrack(track: MediaStreamTrack, settings: PublishSettings): Promise<LocalTrackHandle> {
    if (!this.connected) throw new Error('not connected to a room');
    if (settings.source === 'screen_share') return this.publishScreen(track, settings);
    if (settings.source !== 'microphone' || track.kind !== 'audio') {
      throw new Error(`the desktop program cannot publish ${settings.source}`);
    }
    return this.publishMicrophone(track, settings);
  }

  private async publishMicrophone(track: MediaStreamTrack, settings: PublishSettings): Promise<LocalTrackHandle> {
    const { deps } = this;
    const generation = this.generation;
    const { sid } = await deps.invoke('voice_publish_audio', {
      name: settings.name,
      ...(settings.maxBitrate === undefined ? {} : { maxBitrate: settings.maxBitrate }),
      ...(settings.dtx === undefined ? {} : { dtx: settings.dtx }),
    });
    const record: PublishedRecord = { sid, source: 'microphone', track, tap: null, muted: false };
    // Nothing is sent while muted: the host's mute stops the track, and the page keeps the
    // microphone's sound to itself as well. While it sends, the answers bring the voices' levels.
    const push = (pcm: Int16Array) => {
      if (record.muted) return;
      deps.invoke('voice_push_audio', { pcm: int16ToBase64(pcm) }).then(
        (answer) => {
          const levels = levelsOfAnswer(answer);
          if (levels && this.live(generation)) deps.levels.update(levels);
        },
        () => undefined,
      );
    };
    try {
      record.tap = await deps.tapMicrophone(track, push);
    } catch (error) {
      await deps.invoke('voice_unpublish', { sid }).catch(() => undefined);
      throw error;
    }
    if (!this.live(generation)) {
      record.tap.stop();
      throw new Error('the room was left while the microphone was published');
    }
    const room = this;
    const handle: LocalTrackHandle = {
      kind: 'audio',
      source: 'microphone',
      get mediaStreamTrack() {
        return record.track;
      },
      get isMuted() {
        return record.muted;
      },
      async mute() {
        const before = record.muted;
        record.muted = true;
        try {
          await deps.invoke('voice_mute', { sid, muted: true });
        } catch (error) {
          record.muted = before;
          throw error;
        }
      },
      async unmute() {
        await deps.invoke('voice_mute', { sid, muted: false });
        record.muted = false;
      },
      async replaceTrack(next) {
        // A muted microphone stays muted: the new capture is tapped, but sent only once unmuted.
        const tap = await deps.tapMicrophone(next, push);
        if (!room.published.has(handle)) {
          tap.stop();
          return;
        }
        record.tap?.stop();
        record.tap = tap;
        record.track = next;
      },
    };
    this.published.set(handle, record);
    return handle;
  }

  private async publishScreen(track: MediaStreamTrack, settings: PublishSettings): Promise<LocalTrackHandle> {
    const { deps } = this;
    // The host captures the screen itself; the page's track is only the local preview.
    const { sid } = await deps.invoke('voice_screen_start', {
      ...(settings.maxFramerate === undefined ? {} : { maxFramerate: settings.maxFramerate }),
      ...(settings.maxBitrate === undefined ? {} : { maxBitrate: settings.maxBitrate }),
    });
    const record: PublishedRecord = { sid, source: 'screen_share', track, tap: null, muted: false };
    const handle: LocalTrackHandle = {
      kind: 'video',
      source: 'screen_share',
      get mediaStreamTrack() {
        return record.track;
      },
      get isMuted() {
        return record.muted;
      },
      async mute() {
        await deps.invoke('voice_mute', { sid, muted: true });
        record.muted = true;
      },
      async unmute() {
        await deps.invoke('voice_mute', { sid, muted: false });
        record.muted = false;
      },
      async replaceTrack(next) {
        record.track = next;
      },
    };
    this.published.set(handle, record);
    return handle;
  }

  async unpublishTrack(handle: LocalTrackHandle, stop: boolean): Promise<void> {
    const record = this.published.get(handle);
    if (!record) return;
    this.published.delete(handle);
    record.tap?.stop();
    record.tap = null;
    try {
      if (record.source === 'screen_share') await this.deps.invoke('voice_screen_stop');
      else await this.deps.invoke('voice_unpublish', { sid: record.sid });
    } finally {
      if (stop) record.track.stop();
    }
  }

  // --- the rest ----------------------------------------------------------------------------------

  localIdentity(): string {
    return this.identity;
  }

  remoteIdentities(): string[] {
    return [...this.remote];
  }

  on(listener: RoomEventListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  async getStats(): Promise<RoomStatsReports> {
    if (!this.connected) return { receiving: null, sending: null };
    try {
      return hostStatsReports(await this.deps.invoke('voice_get_stats'));
    } catch {
      return { receiving: null, sending: null };
    }
  }
}

/**
 * A host room over the given dependencies (tests give a scripted host). The engine subscribes to
 * what the room shows and adapts what it receives; the settings' reconnection policy goes to it
 * with each connect.
 */
export function createHostRoomWith(settings: RoomSettings, deps: HostRoomDeps): RoomAdapter {
  return new HostRoom(deps, settings);
}

/** The host room of the running program, sharing its level readings with the audio output. */
export function createHostRoom(settings: RoomSettings, levels: LevelBoard): RoomAdapter {
  return createHostRoomWith(settings, browserHostRoomDeps(levels));
}
