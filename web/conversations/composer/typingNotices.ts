// "TYPING" notices to the server while the user writes. Receivers show the line for a short while
// after each notice, so a notice goes out at the first change and again at most every 2,000 ms as
// long as changes keep coming: the line stays up while the user types and goes soon after a pause.

import type { TypingSendMessage } from '../../foundation/session/socketMessages';

export const TYPING_QUIET_MS = 2000;

const SOCKET_OPEN = 1;

/** The parts of a socket a notice needs. */
export interface TypingSocket {
  readyState: number;
  send(data: string): void;
}

/** Sends at most one notice per channel every `TYPING_QUIET_MS`; `dispose` stops its timer. */
export class TypingNotices {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private lastChannelId: string | null = null;

  /** A change of the text in the channel; sends a notice when one is due and the socket is open. */
  changed(socket: TypingSocket | null, username: string, channelId: string): void {
    if (!socket || socket.readyState !== SOCKET_OPEN) return;
    if (this.timer !== null && this.lastChannelId === channelId) return;
    const message: TypingSendMessage = { type: 'TYPING', username, channelId };
    try {
      socket.send(JSON.stringify(message));
    } catch {
      // A socket that broke unnoticed is replaced by the registry; the next change tries again.
      return;
    }
    this.lastChannelId = channelId;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
    }, TYPING_QUIET_MS);
  }

  dispose(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
