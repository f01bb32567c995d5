// A scripted room for the session's unit tests: it records every call, lets a test push room
// events and counts what it was asked. Only cases a real media server cannot produce on demand
// (or that need no network at all) use it; the browser tests run against a real server.
import type {
  LocalTrackHandle,
  PublishSettings,
  RemoteTrackRef,
  RoomAdapter,
  RoomEvent,
  RoomEventListener,
  RoomSettings,
  RoomStatsReports,
} from '../room/roomAdapter';

export interface FakeLocalTrack extends LocalTrackHandle {
  readonly settings: PublishSettings;
  /** Whether the track that is sent now carries sound. */
  readonly sending: boolean;
}

export class FakeRoom implements RoomAdapter {
  readonly calls: string[] = [];
  readonly published: FakeLocalTrack[] = [];
  remote: string[] = [];
  identity = '';
  connectError: Error | null = null;
  publishError: Error | null = null;
  /** Publish names that fail (e.g. "screen-audio"). */
  readonly failingPublishes = new Set<string>();
  stats: RoomStatsReports = { receiving: null, sending: null };
  private readonly listeners = new Set<RoomEventListener>();

  constructor(readonly settings: RoomSettings) {}

  get listenerCount(): number {
    return this.listeners.size;
  }

  emit(event: RoomEvent): void {
    for (const listener of [...this.listeners]) listener(event);
  }

  async connect(url: string, token: string): Promise<void> {
    this.calls.push(`connect ${url} ${token}`);
    await Promise.resolve();
    if (this.connectError) throw this.connectError;
  }

  async disconnect(): Promise<void> {
    this.calls.push('disconnect');
    await Promise.resolve();
    this.emit({ type: 'disconnected', reason: 'CLIENT_INITIATED' });
  }

  async publishTrack(track: MediaStreamTrack, settings: PublishSettings): Promise<LocalTrackHandle> {
    this.calls.push(`publish ${settings.name}`);
    if (this.publishError) throw this.publishError;
    if (this.failingPublishes.has(settings.name)) throw new Error(`could not publish ${settings.name}`);
    const room = this;
    let current = track;
    let muted = false;
    const handle: FakeLocalTrack = {
      kind: track.kind === 'video' ? 'video' : 'audio',
      source: settings.source,
      settings,
      get mediaStreamTrack() {
        return current;
      },
      get isMuted() {
        return muted;
      },
      get sending() {
        return !muted && current.enabled;
      },
      async mute() {
        muted = true;
        current.enabled = false;
        room.calls.push(`mute ${settings.name}`);
        room.emit({ type: 'trackMuted', identity: room.identity, local: true, kind: handle.kind, source: settings.source });
      },
      async unmute() {
        muted = false;
        current.enabled = true;
        room.calls.push(`unmute ${settings.name}`);
        room.emit({ type: 'trackUnmuted', identity: room.identity, local: true, kind: handle.kind, source: settings.source });
      },
      async replaceTrack(next) {
        next.enabled = !muted;
        current = next;
        room.calls.push(`replace ${settings.name}`);
      },
    };
    this.published.push(handle);
    return handle;
  }

  async unpublishTrack(handle: LocalTrackHandle, stop: boolean): Promise<void> {
    this.calls.push(`unpublish ${handle.source}${stop ? ' stop' : ''}`);
  }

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
    return this.stats;
  }
}

/** A remote audio track as the adapter hands it over. */
export function fakeRemoteTrack(sid: string, kind: 'audio' | 'video' = 'audio', source: RemoteTrackRef['source'] = 'microphone'): RemoteTrackRef {
  return {
    sid,
    kind,
    source,
    mediaStreamTrack: { kind, id: sid, enabled: true } as MediaStreamTrack,
    attach: () => document.createElement(kind),
    detach: () => [],
  };
}
