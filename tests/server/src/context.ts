// The pieces every area of the server shares. Areas read `state` afresh on every use because a
// reset through the control port swaps in a new one.

import type { RequestLog } from './requestLog.ts';
import type { ScriptBook } from './scripts.ts';
import type { SocketHub } from './sockets.ts';
import type { ServerState } from './state.ts';

/** The server's clock; tests can shift it through the control port. */
export class Clock {
  offsetMs = 0;

  nowMs(): number {
    return Date.now() + this.offsetMs;
  }

  now(): Date {
    return new Date(this.nowMs());
  }

  iso(): string {
    return this.now().toISOString();
  }
}

export interface ServerContext {
  state: ServerState;
  clock: Clock;
  log: RequestLog;
  scripts: ScriptBook;
  sockets: SocketHub;
  /** The server's own address as clients reach it, e.g. "http://127.0.0.1:4000". */
  url: string;
}
