// The one narrow road from the voice session to a media-server room. The session, its views and
// their tests know only this interface; one implementation drives `livekit-client` in a web view
// that has WebRTC, the other the host's room engine in the desktop program's web view, which has
// none.

export type TrackKind = 'audio' | 'video';

export type TrackSource = 'microphone' | 'camera' | 'screen_share' | 'screen_share_audio' | 'unknown';

/** Connection quality of a participant as the media server rates it. */
export type ConnectionQualityLevel = 'excellent' | 'good' | 'poor' | 'lost' | 'unknown';

/** A track another participant publishes and this client receives. */
export interface RemoteTrackRef {
  /** The media server's id of the track. */
  readonly sid: string;
  readonly kind: TrackKind;
  readonly source: TrackSource;
  /** The track's media; null where the page does not receive it (the desktop host plays voices). */
  readonly mediaStreamTrack: MediaStreamTrack | null;
  /** A new media element playing the track. */
  attach(): HTMLMediaElement;
  /** Detaches the track from every element it was attached to; returns those elements. */
  detach(): HTMLMediaElement[];
}

export interface PublishSettings {
  name: string;
  source: Exclude<TrackSource, 'unknown' | 'camera'>;
  /** Bits per second; the media client's default when absent. */
  maxBitrate?: number;
  /** Discontinuous transmission (audio). */
  dtx?: boolean;
  maxFramerate?: number;
  simulcast?: boolean;
}

/** A track this client publishes. */
export interface LocalTrackHandle {
  readonly kind: TrackKind;
  readonly source: PublishSettings['source'];
  readonly mediaStreamTrack: MediaStreamTrack;
  readonly isMuted: boolean;
  mute(): Promise<void>;
  unmute(): Promise<void>;
  /** Sends another capture in place of the current one; a muted track stays muted. */
  replaceTrack(track: MediaStreamTrack): Promise<void>;
}

export type RoomEvent =
  | { type: 'participantConnected'; identity: string }
  | { type: 'participantDisconnected'; identity: string }
  | { type: 'trackSubscribed'; identity: string; track: RemoteTrackRef }
  | { type: 'trackUnsubscribed'; identity: string; track: RemoteTrackRef }
  | { type: 'trackPublished'; identity: string; kind: TrackKind; source: TrackSource }
  | { type: 'trackUnpublished'; identity: string; kind: TrackKind; source: TrackSource }
  | { type: 'trackMuted'; identity: string; local: boolean; kind: TrackKind; source: TrackSource }
  | { type: 'trackUnmuted'; identity: string; local: boolean; kind: TrackKind; source: TrackSource }
  | { type: 'connectionQualityChanged'; identity: string; local: boolean; quality: ConnectionQualityLevel }
  /** The connection was lost; the media client retries by the room settings' policy. */
  | { type: 'reconnecting' }
  | { type: 'reconnected' }
  | { type: 'disconnected'; reason: string };

export type RoomEventListener = (event: RoomEvent) => void;

/** The standard WebRTC statistics of the room's two peer connections (null when absent). */
export interface RoomStatsReports {
  receiving: RTCStatsReport | null;
  sending: RTCStatsReport | null;
}

export interface RoomAdapter {
  connect(url: string, token: string): Promise<void>;
  disconnect(): Promise<void>;
  publishTrack(track: MediaStreamTrack, settings: PublishSettings): Promise<LocalTrackHandle>;
  /** Stops publishing; `stop` also ends the capture. */
  unpublishTrack(handle: LocalTrackHandle, stop: boolean): Promise<void>;
  /** The room identity of this client, '' before connecting. */
  localIdentity(): string;
  remoteIdentities(): string[];
  /** Registers a listener; returns its remover. */
  on(listener: RoomEventListener): () => void;
  getStats(): Promise<RoomStatsReports>;
}

/** How a room is created: the same settings whatever serves it. */
export interface RoomSettings {
  adaptiveStream: boolean;
  /** Delay before retry number `retryCount` (from 0), or null to give up. */
  nextRetryDelayMs(retryCount: number): number | null;
}

/** A room adapter, or the promise of one while its implementation is loaded. */
export type CreateRoom = (settings: RoomSettings) => RoomAdapter | Promise<RoomAdapter>;

/** True when this web view can carry a media-server room (it has WebRTC). */
export function hasWebRtc(): boolean {
  return typeof RTCPeerConnection === 'function';
}
