// One voice session: it takes the user into a media-server room and keeps them there (token,
// processed microphone, connection, remote audio with per-person gains, mute and deafen, speaking
// detection, statistics, reports to the chat server) and tears it all down again. It knows the
// media server only through the room adapter, and the page only through its dependencies, so it
// runs the same under a real room and under the tests' scripted one.
import { isSecureOrLocalUrl } from '../../foundation/addressRules';
import type { UiSound } from '../../foundation/sound/sounds';
import type { ProcessedAudio } from '../mic/buildProcessedAudio';
import type { CreateRoom, LocalTrackHandle, RoomAdapter, RoomEvent } from '../room/roomAdapter';
import { MICROPHONE_PUBLISH, ROOM_SETTINGS, SCREEN_AUDIO_PUBLISH, SCREEN_PUBLISH } from '../room/roomSettings';
import type { RemoteAudioEntry, RemoteAudioOutput } from './remoteAudio';
import { createSpeakingTracker, remoteSpeakingLevel, speakingTick, SPEAKING_TICK_MS } from './speakingDetection';
import {
  reportSelfStatus,
  reportVoiceState,
  requestVoiceToken,
  type ServerFetch,
} from './voiceRequests';
import { readVoiceStats, withQuality, type VoiceStats } from './voiceStats';

export const VOICE_STATE_REPORT_MS = 60_000;
export const STATS_INTERVAL_MS = 1_000;

/** Text shown when this web view cannot carry a room and nothing else serves one. */
export const NO_ROOM_ENGINE_TEXT = "Voice needs the host's room engine, which this build does not have yet.";

export interface VoiceSessionInputs {
  channelId: string;
  /** The user's room identity. */
  identity: string;
  serverUrl: string;
  onParticipantsChange(channelId: string, participants: string[]): void;
  onDisconnect(): void;
}

/** The module-wide room state the session writes for the views. */
export interface VoiceRoomWriter {
  setActiveRoom(room: RoomAdapter | null): void;
  setActiveSpeakers(ids: ReadonlySet<string>): void;
  setLocalScreenStream(stream: MediaStream | null): void;
  getRemoteScreenShares(): ReadonlyMap<string, MediaStream>;
  setRemoteScreenShares(shares: ReadonlyMap<string, MediaStream>): void;
}

export interface VoiceSessionDeps {
  /** null when neither the web view nor the host can carry a room. */
  createRoom: CreateRoom | null;
  buildPipeline(deviceId: string | null): Promise<ProcessedAudio>;
  /** Authenticated requests to one chat server. */
  serverFetch(serverUrl: string): ServerFetch;
  playSound(cue: UiSound): void;
  log(...parts: unknown[]): void;
  logError(...parts: unknown[]): void;
  settings: {
    micEnabled(): boolean;
    deafened(): boolean;
    micDeviceId(): string | null;
    setMicEnabled(flag: boolean): void;
    setDeafened(flag: boolean): void;
  };
  /** Volumes by person key. */
  volumes: { get(key: string): number; subscribe(listener: () => void): () => void };
  /**
   * The key a participant's volume is kept under: the member's public key when the room identity
   * names a member (names change and repeat, keys do not), else the room identity itself.
   */
  personKey(identity: string): string;
  remoteAudio: RemoteAudioOutput;
  roomState: VoiceRoomWriter;
  now(): number;
  /** A stream of one video track (screen shares); tests give a stand-in. */
  streamOf(track: MediaStreamTrack): MediaStream;
  /** Asks the user for a screen to share (video at up to 60 frames per second, with its sound). */
  captureScreen(): Promise<MediaStream>;
}

/** What the views draw. */
export interface VoiceSessionView {
  room: RoomAdapter | null;
  connected: boolean;
  /** The connection was lost and the media client is retrying (still connected for the views). */
  reconnecting: boolean;
  joining: boolean;
  /** Set once a join was tried, so the panel can offer "Join". */
  attempted: boolean;
  insecureSignalling: boolean;
  /** The room could not be created at all here. */
  noRoomEngine: boolean;
  micOn: boolean;
  deafened: boolean;
  serverMuted: boolean;
  serverDeafened: boolean;
  denoiseOn: boolean;
  denoiseApplied: boolean;
  statsOpen: boolean;
  stats: VoiceStats | null;
  sharing: boolean;
  /** Why the last screen share did not start (not for a share the user cancelled), or null. */
  shareFailure: string | null;
}

class JoinRefused extends Error {}

const inputsKey = (inputs: VoiceSessionInputs | null): string =>
  inputs ? JSON.stringify([inputs.serverUrl, inputs.channelId, inputs.identity]) : '';

export class VoiceSession {
  private view: VoiceSessionView;
  private readonly listeners = new Set<() => void>();
  private inputs: VoiceSessionInputs | null = null;

  private pipeline: ProcessedAudio | null = null;
  private pipelineDevice: string | null = null;
  private publishedMic: LocalTrackHandle | null = null;
  private screenVideo: LocalTrackHandle | null = null;
  private screenAudio: LocalTrackHandle | null = null;
  private remote: RemoteAudioEntry[] = [];
  private deafenedFlag = false;
  private joinedRoom: RoomAdapter | null = null;
  private joinedIdentity: string | null = null;
  private joinedChannel: string | null = null;
  private joinedServer: string | null = null;
  /** The other participants as last seen, so a departure can be reported after the room is gone. */
  private lastRemote: string[] = [];
  private stopRoomEvents: (() => void) | null = null;
  /** Rooms this session is leaving: their end is only logged, as any end of a connection is. */
  private readonly leavingRooms = new Set<RoomAdapter>();
  private stopVolumes: (() => void) | null = null;
  private timers: ReturnType<typeof setInterval>[] = [];
  private statsTimer: ReturnType<typeof setInterval> | null = null;
  private switchGeneration = 0;
  /** The end of the running teardown, so that a following join waits for it. */
  private settling: Promise<void> = Promise.resolve();
  private disposed = false;
  private rejoin = false;

  constructor(private readonly deps: VoiceSessionDeps) {
    this.view = { ...this.initialView(), micOn: deps.settings.micEnabled(), deafened: deps.settings.deafened() };
  }

  private initialView(): VoiceSessionView {
    const kept = this.view as VoiceSessionView | undefined;
    return {
      room: null,
      connected: false,
      reconnecting: false,
      joining: kept?.joining ?? false,
      attempted: kept?.attempted ?? false,
      insecureSignalling: false,
      noRoomEngine: kept?.noRoomEngine ?? false,
      micOn: true,
      deafened: false,
      serverMuted: false,
      serverDeafened: false,
      denoiseOn: true,
      denoiseApplied: false,
      statsOpen: false,
      stats: null,
      sharing: false,
      shareFailure: null,
    };
  }

  // --- observation -----------------------------------------------------------------------------

  getView = (): VoiceSessionView => this.view;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  private setView(change: Partial<VoiceSessionView>): void {
    this.view = { ...this.view, ...change };
    for (const listener of [...this.listeners]) listener();
  }

  // --- inputs ----------------------------------------------------------------------------------

  /** The first call joins; later calls follow a change of channel or identity. */
  setInputs(next: VoiceSessionInputs): void {
    const revived = this.disposed;
    const previous = revived ? null : this.inputs;
    this.inputs = next;
    // A component shown again (React may remount it) takes the session back into use.
    this.disposed = false;
    if (revived) this.rejoin = true;
    if (previous === null) {
      void this.join();
      return;
    }
    if (previous.channelId !== next.channelId || previous.serverUrl !== next.serverUrl) {
      const leaving = this.leaveForChange(previous);
      this.settling = leaving;
      void leaving.then(() => this.join());
      return;
    }
    if (this.joinedRoom && this.joinedIdentity !== null && next.identity !== this.joinedIdentity) {
      this.teardownRoom(this.joinedRoom);
      void this.join();
    }
  }

  /** The session disappears: leave the room as on a channel change, then stop for good. */
  async dispose(): Promise<void> {
    if (this.disposed) return;
    this.disposed = true;
    if (this.inputs) await this.leaveForChange(this.inputs);
    this.stopVolumes?.();
    this.stopVolumes = null;
  }

  private async leaveForChange(old: VoiceSessionInputs): Promise<void> {
    const room = this.joinedRoom;
    if (!room) return;
    const others = this.remoteIdentities(room);
    this.teardownRoom(room);
    old.onParticipantsChange(old.channelId, []);
    await reportVoiceState(this.deps.serverFetch(old.serverUrl), old.channelId, others);
  }

  // --- join ------------------------------------------------------------------------------------

  async join(): Promise<void> {
    const inputs = this.inputs;
    if (!inputs || this.view.joining || this.view.connected || this.disposed) return;
    this.setView({ joining: true, attempted: true });
    await this.settling;
    const { deps } = this;
    const { channelId, identity, serverUrl } = inputs;
    const send = deps.serverFetch(serverUrl);
    let pipeline: ProcessedAudio | null = null;
    let room: RoomAdapter | null = null;
    let stopEvents: (() => void) | null = null;
    try {
      if (!deps.createRoom) {
        this.setView({ noRoomEngine: true });
        throw new JoinRefused(NO_ROOM_ENGINE_TEXT);
      }
      const token = await requestVoiceToken(send, channelId, identity);
      if (!token.ok) {
        deps.logError(`Voice token fetch failed: ${token.status}`);
        return;
      }
      const { answer } = token;
      const insecure = !isSecureOrLocalUrl(answer.livekitUrl);
      this.setView({ insecureSignalling: insecure, serverMuted: answer.serverMuted, serverDeafened: answer.serverDeafened });
      // The room token would cross the network in the clear: never send it.
      if (insecure) throw new JoinRefused(`the media server address ${answer.livekitUrl} is not secure`);

      deps.log('[join] buildProcessedAudio...');
      const device = deps.settings.micDeviceId();
      pipeline = await deps.buildPipeline(device);
      deps.log('[join] buildProcessedAudio done, denoiseApplied:', pipeline.denoiseApplied);
      this.pipeline = pipeline;
      this.pipelineDevice = device;
      this.setView({ denoiseOn: pipeline.denoiseApplied, denoiseApplied: pipeline.denoiseApplied });

      room = await deps.createRoom(ROOM_SETTINGS);
      const created = room;
      stopEvents = room.on((event) => this.onRoomEvent(created, event));

      deps.log('[join] connecting to', answer.livekitUrl);
      await room.connect(answer.livekitUrl, answer.token);
      deps.log('[join] connected');
      deps.log('[join] publishing track...');
      const mic = await room.publishTrack(pipeline.track, MICROPHONE_PUBLISH);
      this.publishedMic = mic;
      deps.log('[join] track published');

      const deafen = answer.serverDeafened || deps.settings.deafened();
      const micOn = !answer.serverMuted && !answer.serverDeafened && deps.settings.micEnabled();
      if (deafen) {
        this.deafenedFlag = true;
        this.applyRemoteGains();
        await mic.mute();
      } else if (!micOn) {
        await mic.mute();
      }
      if (this.disposed || this.rejoin || inputsKey(this.inputs) !== inputsKey(inputs)) {
        throw new JoinRefused('the session moved on while joining');
      }

      this.joinedRoom = room;
      this.joinedIdentity = identity;
      this.joinedChannel = channelId;
      this.joinedServer = serverUrl;
      this.stopRoomEvents = stopEvents;
      deps.roomState.setActiveRoom(room);
      this.setView({ micOn, deafened: deafen, room, connected: true });
      deps.playSound('selfJoin');
      this.startConnectedWork();

      this.lastRemote = this.remoteIdentities(room);
      const participants = [identity, ...this.lastRemote];
      inputs.onParticipantsChange(channelId, participants);
      void reportVoiceState(send, channelId, participants);
      void reportSelfStatus(send, channelId, !micOn, deafen);
    } catch (error) {
      deps.logError(`Failed to join ${channelId}:`, error);
      // Release what this attempt set up, once: its events are cut first, so its own
      // disconnect is not taken for the end of a session.
      stopEvents?.();
      if (room) await room.disconnect().catch(() => undefined);
      if (pipeline) {
        pipeline.cleanup();
        if (this.pipeline === pipeline) this.pipeline = null;
      }
      this.pipelineDevice = null;
      this.publishedMic = null;
      this.deafenedFlag = false;
      this.disposeRemoteAudio();
    } finally {
      this.setView({ joining: false });
    }
    // The channel or identity changed, or the session came back into use, while this join ran:
    // join where the session is now.
    const again = this.rejoin || inputsKey(this.inputs) !== inputsKey(inputs);
    this.rejoin = false;
    if (again && !this.disposed && !this.view.connected) void this.join();
  }

  private remoteIdentities(room: RoomAdapter): string[] {
    return room.remoteIdentities();
  }

  // --- room events -----------------------------------------------------------------------------

  private onRoomEvent(room: RoomAdapter, event: RoomEvent): void {
    const { deps } = this;
    if (this.leavingRooms.has(room)) {
      if (event.type === 'disconnected') deps.log('[VoiceRoom] disconnected, reason:', event.reason);
      return;
    }
    switch (event.type) {
      case 'trackSubscribed': {
        const { track, identity } = event;
        if (track.kind === 'audio') {
          this.disposeTrack(track.sid);
          const gain = this.deafenedFlag ? 0 : deps.volumes.get(deps.personKey(identity));
          try {
            this.remote.push(deps.remoteAudio.add(identity, track, gain));
          } catch (error) {
            deps.logError('[VoiceRoom] remote audio failed:', error);
          }
        } else if (track.source === 'screen_share' && track.mediaStreamTrack) {
          const shares = new Map(deps.roomState.getRemoteScreenShares());
          shares.set(identity, deps.streamOf(track.mediaStreamTrack));
          deps.roomState.setRemoteScreenShares(shares);
        }
        return;
      }
      case 'trackUnsubscribed': {
        const { track, identity } = event;
        this.disposeTrack(track.sid);
        const shares = deps.roomState.getRemoteScreenShares();
        if (track.kind === 'video' && track.source === 'screen_share' && shares.has(identity)) {
          const next = new Map(shares);
          next.delete(identity);
          deps.roomState.setRemoteScreenShares(next);
        }
        for (const element of track.detach()) element.remove();
        return;
      }
      case 'participantConnected':
        if (room !== this.joinedRoom) return;
        this.participantsChanged(room);
        deps.playSound('participantJoin');
        return;
      case 'participantDisconnected':
        for (const entry of this.remote.filter((e) => e.identity === event.identity)) this.disposeEntry(entry);
        if (room !== this.joinedRoom) return;
        this.participantsChanged(room);
        deps.playSound('participantLeave');
        return;
      case 'trackPublished':
      case 'trackUnpublished':
        if (room === this.joinedRoom && event.source === 'screen_share' && event.identity !== room.localIdentity()) {
          deps.playSound(event.type === 'trackPublished' ? 'screenShareStart' : 'screenShareStop');
        }
        return;
      case 'trackMuted':
      case 'trackUnmuted': {
        if (room !== this.joinedRoom || !event.local || event.kind !== 'audio' || event.source !== 'microphone') return;
        const muted = event.type === 'trackMuted';
        this.setView({ micOn: !muted });
        this.reportSelf(muted, this.deafenedFlag);
        return;
      }
      case 'connectionQualityChanged':
        if (event.local) this.setView({ stats: withQuality(this.view.stats, event.quality) });
        return;
      case 'reconnecting':
      case 'reconnected':
        if (room === this.joinedRoom) this.setView({ reconnecting: event.type === 'reconnecting' });
        return;
      case 'disconnected':
        if (room !== this.joinedRoom) return;
        this.onDisconnected(event.reason);
        return;
    }
  }

  private participantsChanged(room: RoomAdapter): void {
    const inputs = this.inputs;
    if (!inputs || this.joinedIdentity === null || this.joinedChannel === null) return;
    this.lastRemote = this.remoteIdentities(room);
    const participants = [this.joinedIdentity, ...this.lastRemote];
    inputs.onParticipantsChange(this.joinedChannel, participants);
    void reportVoiceState(this.sendToJoined(), this.joinedChannel, participants);
  }

  private onDisconnected(reason: string): void {
    const { deps } = this;
    deps.log('[VoiceRoom] disconnected, reason:', reason);
    const channelId = this.joinedChannel;
    const send = this.sendToJoined();
    const others = this.lastRemote;
    this.resetSession();
    deps.playSound('selfLeave');
    // Nobody else tells the chat server that this user is gone: report the room as it was left.
    if (channelId !== null) {
      this.inputs?.onParticipantsChange(channelId, []);
      void reportVoiceState(send, channelId, others);
    }
  }

  private sendToJoined(): ServerFetch {
    return this.deps.serverFetch(this.joinedServer ?? this.inputs?.serverUrl ?? '');
  }

  // --- connected work: speaking, reports, statistics, volumes ----------------------------------

  private startConnectedWork(): void {
    this.stopConnectedWork();
    const tracker = createSpeakingTracker();
    this.timers.push(
      setInterval(() => {
        const levels = new Map<string, number>();
        if (this.joinedIdentity !== null) {
          levels.set(this.joinedIdentity, this.view.micOn ? (this.pipeline?.getMicLevel() ?? 0) : 0);
        }
        for (const entry of this.remote) {
          const level = remoteSpeakingLevel(entry.level(), this.deps.volumes.get(this.deps.personKey(entry.identity)));
          levels.set(entry.identity, Math.max(levels.get(entry.identity) ?? 0, level));
        }
        const changed = speakingTick(tracker, levels, this.deps.now());
        if (changed) this.deps.roomState.setActiveSpeakers(changed);
      }, SPEAKING_TICK_MS),
      setInterval(() => {
        const room = this.joinedRoom;
        if (!room || this.joinedIdentity === null || this.joinedChannel === null) return;
        void reportVoiceState(this.sendToJoined(), this.joinedChannel, [this.joinedIdentity, ...this.remoteIdentities(room)]);
      }, VOICE_STATE_REPORT_MS),
    );
    this.stopVolumes?.();
    this.stopVolumes = this.deps.volumes.subscribe(() => this.applyRemoteGains());
    if (this.view.statsOpen) this.startStats();
  }

  private stopConnectedWork(): void {
    for (const timer of this.timers) clearInterval(timer);
    this.timers = [];
    this.stopStats();
    this.stopVolumes?.();
    this.stopVolumes = null;
  }

  setStatsOpen(open: boolean): void {
    this.setView({ statsOpen: open });
    if (open && this.view.connected) this.startStats();
    else this.stopStats();
  }

  private startStats(): void {
    this.stopStats();
    const read = async () => {
      const room = this.joinedRoom;
      if (!room) return;
      const reports = await room.getStats();
      if (room !== this.joinedRoom || !this.view.statsOpen) return;
      const pipeline = this.pipeline;
      this.setView({
        stats: readVoiceStats(reports, pipeline?.getMicLevel() ?? 0, pipeline?.getDenoiseStats(), this.view.stats),
      });
    };
    void read();
    this.statsTimer = setInterval(() => void read(), STATS_INTERVAL_MS);
  }

  private stopStats(): void {
    if (this.statsTimer !== null) clearInterval(this.statsTimer);
    this.statsTimer = null;
  }

  private applyRemoteGains(): void {
    for (const entry of this.remote) entry.setGain(this.deafenedFlag ? 0 : this.deps.volumes.get(this.deps.personKey(entry.identity)));
  }

  private reportSelf(muted: boolean, deafened: boolean): void {
    if (this.joinedChannel === null) return;
    void reportSelfStatus(this.sendToJoined(), this.joinedChannel, muted, deafened);
  }

  // --- mute and deafen -------------------------------------------------------------------------

  async toggleMic(): Promise<void> {
    const mic = this.publishedMic;
    if (!mic) return;
    const { view, deps } = this;
    if ((view.serverMuted || view.serverDeafened) && !view.micOn) return;
    const next = !view.micOn;
    if (next) {
      if (this.view.deafened) await this.toggleDeafen();
      await mic.unmute();
    } else {
      await mic.mute();
    }
    this.setView({ micOn: next });
    deps.settings.setMicEnabled(next);
    deps.playSound(next ? 'micOn' : 'micOff');
    this.reportSelf(!next, this.deafenedFlag);
  }

  async toggleDeafen(): Promise<void> {
    const { deps } = this;
    if (this.view.serverDeafened && this.view.deafened) return;
    const next = !this.view.deafened;
    this.deafenedFlag = next;
    this.applyRemoteGains();
    let muted = !this.view.micOn;
    if (next && this.view.micOn && this.publishedMic) {
      await this.publishedMic.mute();
      this.setView({ micOn: false });
      deps.settings.setMicEnabled(false);
      muted = true;
    }
    this.setView({ deafened: next });
    deps.settings.setDeafened(next);
    deps.playSound(next ? 'deafenOn' : 'deafenOff');
    this.reportSelf(muted, next);
  }

  setDenoise(on: boolean): void {
    this.pipeline?.setDenoise(on);
    this.setView({ denoiseOn: on, denoiseApplied: this.pipeline?.denoiseApplied ?? false });
  }

  // --- device switch ---------------------------------------------------------------------------

  /** The chosen microphone changed: only a connected session with a published mic switches now. */
  async switchDevice(deviceId: string | null): Promise<void> {
    if (!this.view.connected || !this.publishedMic || deviceId === this.pipelineDevice) return;
    const generation = ++this.switchGeneration;
    const room = this.joinedRoom;
    let fresh: ProcessedAudio | null = null;
    try {
      fresh = await this.deps.buildPipeline(deviceId);
      const mic = this.publishedMic;
      if (generation !== this.switchGeneration || room !== this.joinedRoom || !mic) {
        fresh.cleanup();
        return;
      }
      // The handle keeps a muted microphone muted across the replacement.
      await mic.replaceTrack(fresh.track);
      this.pipeline?.cleanup();
      this.pipeline = fresh;
      this.pipelineDevice = deviceId;
      fresh.setDenoise(this.view.denoiseOn);
      this.setView({ denoiseApplied: fresh.denoiseApplied });
    } catch (error) {
      this.deps.logError('[mic] failed to switch input device', error);
      fresh?.cleanup();
    }
  }

  // --- leaving ---------------------------------------------------------------------------------

  async leaveVoice(): Promise<void> {
    const room = this.joinedRoom;
    const inputs = this.inputs;
    if (!room || !inputs) return;
    const channelId = this.joinedChannel ?? inputs.channelId;
    const send = this.sendToJoined();
    const others = this.remoteIdentities(room);
    // The session's own disconnect is not an unexpected one: no second reset, no second report;
    // the room's end is only logged.
    const stopEvents = this.leaving(room);
    for (const handle of [this.screenVideo, this.screenAudio]) {
      if (handle) await room.unpublishTrack(handle, true).catch(() => undefined);
    }
    await room.disconnect().catch(() => undefined);
    stopEvents();
    this.resetSession();
    this.deps.playSound('selfLeave');
    inputs.onParticipantsChange(channelId, []);
    await reportVoiceState(send, channelId, others);
    inputs.onDisconnect();
  }

  private teardownRoom(room: RoomAdapter): void {
    const stopEvents = this.leaving(room);
    void room
      .disconnect()
      .catch(() => undefined)
      .finally(stopEvents);
    this.resetSession();
    this.deps.playSound('selfLeave');
  }

  /** Marks the room as being left; answers what ends its events once it is gone. */
  private leaving(room: RoomAdapter): () => void {
    const stopEvents = this.stopRoomEvents;
    this.stopRoomEvents = null;
    this.leavingRooms.add(room);
    return () => {
      stopEvents?.();
      this.leavingRooms.delete(room);
    };
  }

  // --- screen share ----------------------------------------------------------------------------

  async startScreenShare(): Promise<void> {
    const room = this.joinedRoom;
    if (!room || !this.view.connected || this.screenVideo) return;
    const { deps } = this;
    let capture: MediaStream | null = null;
    this.setView({ shareFailure: null });
    try {
      capture = await deps.captureScreen();
      const video = capture.getVideoTracks()[0];
      if (!video) {
        for (const track of capture.getTracks()) track.stop();
        return;
      }
      video.addEventListener('ended', () => void this.stopScreenShare());
      this.screenVideo = await room.publishTrack(video, SCREEN_PUBLISH);
      const audio = capture.getAudioTracks()[0];
      if (audio) this.screenAudio = await room.publishTrack(audio, SCREEN_AUDIO_PUBLISH);
      if (room !== this.joinedRoom) throw new JoinRefused('the room was left while the share started');
      deps.roomState.setLocalScreenStream(capture);
      this.setView({ sharing: true });
      deps.playSound('screenShareStart');
    } catch (error) {
      const failed = error instanceof Error || error instanceof DOMException;
      const name = failed ? error.name : '';
      const cancelled = name === 'AbortError' || name === 'NotAllowedError';
      if (!cancelled) deps.logError('[screenshare] start failed:', error);
      // Nothing of a failed start may stay captured or published.
      for (const handle of [this.screenVideo, this.screenAudio]) {
        if (handle && room === this.joinedRoom) await room.unpublishTrack(handle, true).catch(() => undefined);
      }
      this.screenVideo = null;
      this.screenAudio = null;
      for (const track of capture?.getTracks() ?? []) track.stop();
      // The user is told why (the desktop program's refusal under Wayland, a capture that failed).
      this.setView({ sharing: false, shareFailure: cancelled ? null : failed ? error.message : String(error) });
    }
  }

  async stopScreenShare(): Promise<void> {
    const video = this.screenVideo;
    if (!video) return;
    const audio = this.screenAudio;
    this.screenVideo = null;
    this.screenAudio = null;
    this.setView({ sharing: false });
    this.deps.roomState.setLocalScreenStream(null);
    this.deps.playSound('screenShareStop');
    const room = this.joinedRoom;
    if (room) {
      for (const handle of [video, audio]) {
        if (handle) await room.unpublishTrack(handle, true).catch(() => undefined);
      }
    }
    video.mediaStreamTrack.stop();
    audio?.mediaStreamTrack.stop();
  }

  private dropScreenTracks(): void {
    this.screenVideo?.mediaStreamTrack.stop();
    this.screenAudio?.mediaStreamTrack.stop();
    this.screenVideo = null;
    this.screenAudio = null;
  }

  private disposeTrack(sid: string): void {
    for (const entry of this.remote.filter((e) => e.trackSid === sid)) this.disposeEntry(entry);
  }

  private disposeEntry(entry: RemoteAudioEntry): void {
    entry.dispose();
    this.remote = this.remote.filter((e) => e !== entry);
  }

  private disposeRemoteAudio(): void {
    for (const entry of this.remote) entry.dispose();
    this.remote = [];
    try {
      this.deps.remoteAudio.close();
    } catch {
      // Closing an audio context that is already gone changes nothing.
    }
  }

  private resetSession(): void {
    const { roomState } = this.deps;
    this.stopConnectedWork();
    this.stopRoomEvents?.();
    this.stopRoomEvents = null;
    // Whoever resets owns the capture: a share never outlives its session.
    this.dropScreenTracks();
    roomState.setLocalScreenStream(null);
    roomState.setActiveRoom(null);
    roomState.setActiveSpeakers(new Set());
    this.pipeline?.cleanup();
    this.pipeline = null;
    this.pipelineDevice = null;
    this.publishedMic = null;
    this.disposeRemoteAudio();
    this.deafenedFlag = false;
    this.joinedRoom = null;
    this.joinedIdentity = null;
    this.joinedChannel = null;
    this.joinedServer = null;
    this.lastRemote = [];
    this.switchGeneration++;
    this.setView(this.initialView());
  }
}
