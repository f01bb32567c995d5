// A scripted stand-in for the host's room engine (the `voice_*` commands) for the host room's
// tests: it records every command, answers each by a script, and holds the long poll open until
// the test hands it events or a failure.
import type { HostCommandName, HostInvoke } from '../../foundation/host/hostCommands';
import type { FrameView } from '../room/hostFrames';
import type { HostRoomDeps } from '../room/hostRoom';
import { createLevelBoard, type LevelBoard } from '../room/hostLevels';
import type { PcmTap } from '../room/pcmTap';
import type { TrackKind } from '../room/roomAdapter';

export interface HostCall {
  command: string;
  args: Record<string, unknown>;
}

interface PendingPoll {
  resolve(answer: unknown): void;
  reject(error: unknown): void;
}

/** A microphone tap the test feeds by hand. */
export interface FakeTap extends PcmTap {
  readonly track: MediaStreamTrack;
  readonly stopped: boolean;
  /** Hands a message of int16 frames over, as the worklet's framing would. */
  send(pcm: Int16Array): void;
}

export interface FakeFrameView extends FrameView {
  readonly key: string;
  readonly stopped: boolean;
}

export class FakeVoiceHost {
  readonly calls: HostCall[] = [];
  /** Answers by command; a function gets the arguments; an Error rejects with it. */
  readonly answers = new Map<HostCommandName, unknown>([
    ['voice_connect', { identity: 'me', participants: [] }],
    ['voice_publish_audio', { sid: 'TR_mic' }],
    ['voice_screen_start', { sid: 'TR_screen' }],
  ]);
  readonly taps: FakeTap[] = [];
  readonly frameViews: FakeFrameView[] = [];
  readonly levels: LevelBoard;
  clock = 0;
  private pending: PendingPoll | null = null;
  private pollWaiters: (() => void)[] = [];

  constructor() {
    this.levels = createLevelBoard(() => this.clock);
  }

  /** The commands called, in order, without the polls. */
  commands(): string[] {
    return this.calls.map((c) => c.command).filter((c) => c !== 'voice_poll_events');
  }

  callsOf(command: HostCommandName): Record<string, unknown>[] {
    return this.calls.filter((c) => c.command === command).map((c) => c.args);
  }

  get pollsStarted(): number {
    return this.callsOf('voice_poll_events').length;
  }

  get polling(): boolean {
    return this.pending !== null;
  }

  /** Resolves once a poll is waiting for events. */
  nextPoll(): Promise<void> {
    if (this.pending) return Promise.resolve();
    return new Promise((resolve) => this.pollWaiters.push(resolve));
  }

  /** Answers the waiting poll with the events. */
  emit(...events: unknown[]): Promise<void> {
    return this.answerPoll(events);
  }

  /** Answers the waiting poll with any value (the host's answer should be a list of events). */
  async answerPoll(answer: unknown): Promise<void> {
    await this.nextPoll();
    const poll = this.pending!;
    this.pending = null;
    poll.resolve(answer);
    await settle();
  }

  /** Fails the waiting poll. */
  async failPoll(error: unknown): Promise<void> {
    await this.nextPoll();
    const poll = this.pending!;
    this.pending = null;
    poll.reject(error);
    await settle();
  }

  /** The host bridge as the room sees it; only declared commands compile. */
  invoke: HostInvoke = (async (command: HostCommandName, args: Record<string, unknown> = {}): Promise<unknown> => {
    this.calls.push({ command, args });
    if (command === 'voice_poll_events') {
      return new Promise<unknown>((resolve, reject) => {
        this.pending = { resolve: (answer) => resolve(answer), reject };
        for (const waiter of this.pollWaiters.splice(0)) waiter();
      });
    }
    await Promise.resolve();
    const answer = this.answers.get(command);
    if (answer instanceof Error || typeof answer === 'string') throw answer;
    return (typeof answer === 'function' ? (answer as (a: unknown) => unknown)(args) : (answer ?? null));
  }) as HostInvoke;

  deps(): HostRoomDeps {
    return {
      invoke: this.invoke,
      levels: this.levels,
      tapMicrophone: async (track, onMessage) => {
        await Promise.resolve();
        let stopped = false;
        const tap: FakeTap = {
          track,
          get stopped() {
            return stopped;
          },
          send: (pcm) => {
            if (!stopped) onMessage(pcm);
          },
          stop: () => {
            stopped = true;
          },
        };
        this.taps.push(tap);
        return tap;
      },
      showFrames: (key) => {
        let stopped = false;
        const view: FakeFrameView = {
          key,
          track: fakeTrack('video', `frames-${key}`),
          get stopped() {
            return stopped;
          },
          stop: () => {
            stopped = true;
          },
        };
        this.frameViews.push(view);
        return view;
      },
      mediaElement: (kind) => document.createElement(kind),
    };
  }
}

/** A media track stand-in that records being stopped and delivers the events dispatched to it. */
export function fakeTrack(kind: TrackKind, id: string): MediaStreamTrack & { stopped: boolean } {
  const listeners = new Map<string, Set<(event: Event) => void>>();
  const track = {
    kind,
    id,
    stopped: false,
    readyState: 'live',
    addEventListener: (type: string, listener: (event: Event) => void) => {
      if (!listeners.has(type)) listeners.set(type, new Set());
      listeners.get(type)!.add(listener);
    },
    removeEventListener: (type: string, listener: (event: Event) => void) => listeners.get(type)?.delete(listener),
    dispatchEvent: (event: Event) => {
      for (const listener of listeners.get(event.type) ?? []) listener(event);
      return true;
    },
    stop() {
      track.stopped = true;
      track.readyState = 'ended';
    },
  };
  return track as unknown as MediaStreamTrack & { stopped: boolean };
}

/** Lets every queued promise callback run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}
