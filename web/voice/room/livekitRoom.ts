// The room adapter over `livekit-client`, for a web view that has WebRTC.
import {
  ConnectionQuality,
  LocalAudioTrack,
  LocalVideoTrack,
  Room,
  RoomEvent as LkEvent,
  Track,
  type LocalTrack,
  type Participant,
  type RemoteTrack,
  type TrackPublication,
} from 'livekit-client';
import type {
  ConnectionQualityLevel,
  CreateRoom,
  LocalTrackHandle,
  PublishSettings,
  RemoteTrackRef,
  RoomAdapter,
  RoomEvent,
  RoomEventListener,
  RoomSettings,
  RoomStatsReports,
  TrackKind,
  TrackSource,
} from './roomAdapter';

const SOURCES: Record<string, TrackSource> = {
  [Track.Source.Microphone]: 'microphone',
  [Track.Source.Camera]: 'camera',
  [Track.Source.ScreenShare]: 'screen_share',
  [Track.Source.ScreenShareAudio]: 'screen_share_audio',
};

const TO_LK_SOURCE: Record<PublishSettings['source'], Track.Source> = {
  microphone: Track.Source.Microphone,
  screen_share: Track.Source.ScreenShare,
  screen_share_audio: Track.Source.ScreenShareAudio,
};

const QUALITIES: Record<string, ConnectionQualityLevel> = {
  [ConnectionQuality.Excellent]: 'excellent',
  [ConnectionQuality.Good]: 'good',
  [ConnectionQuality.Poor]: 'poor',
  [ConnectionQuality.Lost]: 'lost',
};

const sourceOf = (source: Track.Source): TrackSource => SOURCES[source] ?? 'unknown';
const kindOf = (kind: Track.Kind): TrackKind => (kind === Track.Kind.Video ? 'video' : 'audio');

function remoteRef(track: RemoteTrack): RemoteTrackRef {
  return {
    sid: track.sid ?? '',
    kind: kindOf(track.kind),
    source: sourceOf(track.source),
    mediaStreamTrack: track.mediaStreamTrack,
    attach: () => track.attach(),
    detach: () => track.detach(),
  };
}

function localHandle(track: LocalTrack, source: PublishSettings['source']): LocalTrackHandle {
  return {
    kind: kindOf(track.kind),
    source,
    get mediaStreamTrack() {
      return track.mediaStreamTrack;
    },
    get isMuted() {
      return track.isMuted;
    },
    mute: async () => {
      await track.mute();
    },
    unmute: async () => {
      await track.unmute();
    },
    replaceTrack: async (next) => {
      // The media client keeps its mute mark but sends the new capture as it comes: a muted
      // microphone must not go live because its device changed.
      const muted = track.isMuted;
      next.enabled = !muted;
      await track.replaceTrack(next, true);
      if (muted) {
        track.mediaStreamTrack.enabled = false;
        await track.mute();
      }
    },
  };
}

/** The local track object behind a handle, kept so that unpublishing finds it again. */
const LOCAL_TRACKS = new WeakMap<LocalTrackHandle, LocalTrack>();

class LivekitRoom implements RoomAdapter {
  private readonly room: Room;
  private readonly listeners = new Set<RoomEventListener>();

  constructor(settings: RoomSettings) {
    this.room = new Room({
      adaptiveStream: settings.adaptiveStream,
      reconnectPolicy: { nextRetryDelayInMs: (context) => settings.nextRetryDelayMs(context.retryCount) },
    });
    this.wire();
  }

  private emit(event: RoomEvent): void {
    for (const listener of [...this.listeners]) listener(event);
  }

  private wire(): void {
    const room = this.room;
    const isLocal = (participant: Participant) => participant === room.localParticipant;
    room.on(LkEvent.ParticipantConnected, (p) => this.emit({ type: 'participantConnected', identity: p.identity }));
    room.on(LkEvent.ParticipantDisconnected, (p) =>
      this.emit({ type: 'participantDisconnected', identity: p.identity }),
    );
    room.on(LkEvent.TrackSubscribed, (track, _publication, p) =>
      this.emit({ type: 'trackSubscribed', identity: p.identity, track: remoteRef(track) }),
    );
    room.on(LkEvent.TrackUnsubscribed, (track, _publication, p) =>
      this.emit({ type: 'trackUnsubscribed', identity: p.identity, track: remoteRef(track) }),
    );
    const publication = (pub: TrackPublication) => ({ kind: kindOf(pub.kind), source: sourceOf(pub.source) });
    room.on(LkEvent.TrackPublished, (pub, p) =>
      this.emit({ type: 'trackPublished', identity: p.identity, ...publication(pub) }),
    );
    room.on(LkEvent.TrackUnpublished, (pub, p) =>
      this.emit({ type: 'trackUnpublished', identity: p.identity, ...publication(pub) }),
    );
    room.on(LkEvent.TrackMuted, (pub, p) =>
      this.emit({ type: 'trackMuted', identity: p.identity, local: isLocal(p), ...publication(pub) }),
    );
    room.on(LkEvent.TrackUnmuted, (pub, p) =>
      this.emit({ type: 'trackUnmuted', identity: p.identity, local: isLocal(p), ...publication(pub) }),
    );
    room.on(LkEvent.ConnectionQualityChanged, (quality, p) =>
      this.emit({
        type: 'connectionQualityChanged',
        identity: p.identity,
        local: isLocal(p),
        quality: QUALITIES[quality] ?? 'unknown',
      }),
    );
    room.on(LkEvent.Reconnecting, () => this.emit({ type: 'reconnecting' }));
    room.on(LkEvent.Reconnected, () => this.emit({ type: 'reconnected' }));
    room.on(LkEvent.Disconnected, (reason) =>
      this.emit({ type: 'disconnected', reason: reason === undefined ? 'unknown' : String(reason) }),
    );
  }

  async connect(url: string, token: string): Promise<void> {
    await this.room.connect(url, token, { autoSubscribe: true });
  }

  async disconnect(): Promise<void> {
    await this.room.disconnect();
  }

  async publishTrack(track: MediaStreamTrack, settings: PublishSettings): Promise<LocalTrackHandle> {
    const local =
      track.kind === 'video' ? new LocalVideoTrack(track, undefined, true) : new LocalAudioTrack(track, undefined, true);
    await this.room.localParticipant.publishTrack(local, {
      name: settings.name,
      source: TO_LK_SOURCE[settings.source],
      dtx: settings.dtx,
      simulcast: settings.simulcast,
      ...(settings.maxBitrate === undefined
        ? {}
        : track.kind === 'video'
          ? { videoEncoding: { maxBitrate: settings.maxBitrate, maxFramerate: settings.maxFramerate } }
          : { audioPreset: { maxBitrate: settings.maxBitrate } }),
    });
    const handle = localHandle(local, settings.source);
    LOCAL_TRACKS.set(handle, local);
    return handle;
  }

  async unpublishTrack(handle: LocalTrackHandle, stop: boolean): Promise<void> {
    const local = LOCAL_TRACKS.get(handle);
    if (!local) return;
    await this.room.localParticipant.unpublishTrack(local, stop);
  }

  localIdentity(): string {
    return this.room.localParticipant.identity;
  }

  remoteIdentities(): string[] {
    return [...this.room.remoteParticipants.values()].map((p) => p.identity);
  }

  on(listener: RoomEventListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  async getStats(): Promise<RoomStatsReports> {
    // The media client does not offer its peer connections publicly; read them defensively.
    const manager = (this.room as unknown as { engine?: { pcManager?: PeerConnections } }).engine?.pcManager;
    const read = async (transport: { getStats(): Promise<RTCStatsReport> | undefined } | undefined) => {
      try {
        return (await transport?.getStats()) ?? null;
      } catch {
        return null;
      }
    };
    // With a single peer connection (the media client's default against a server that offers
    // it) the publisher's connection also receives.
    const sending = await read(manager?.publisher);
    const receiving = manager?.subscriber ? await read(manager.subscriber) : sending;
    return { receiving, sending };
  }
}

interface PeerConnections {
  publisher?: { getStats(): Promise<RTCStatsReport> | undefined };
  subscriber?: { getStats(): Promise<RTCStatsReport> | undefined };
}

export const createLivekitRoom: CreateRoom = (settings) => new LivekitRoom(settings);
