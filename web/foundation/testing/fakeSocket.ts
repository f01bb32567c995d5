// A WebSocket stand-in for the registry tests: the test plays the server side (accept, deliver,
// drop) and reads what the client sent and how often it closed the socket.

export class FakeSocket {
  static created: FakeSocket[] = [];

  readyState = 0;
  readonly sent: string[] = [];
  readonly closeCodes: (number | undefined)[] = [];
  /** Makes `send` throw, as a socket whose connection broke unnoticed may. */
  sendFails = false;
  onopen: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onclose: ((event: CloseEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;

  constructor(readonly url: string) {
    FakeSocket.created.push(this);
  }

  static factory = (url: string): WebSocket => new FakeSocket(url) as unknown as WebSocket;

  static reset(): void {
    FakeSocket.created = [];
  }

  /** The newest socket opened to the server, the one a test plays the server side of. */
  static latestFor(serverUrl: string): FakeSocket {
    const host = new URL(serverUrl).host;
    const socket = FakeSocket.created.filter((s) => s.url.includes(host)).at(-1);
    if (!socket) throw new Error(`no socket for ${serverUrl}`);
    return socket;
  }

  static latest(): FakeSocket {
    const socket = FakeSocket.created.at(-1);
    if (!socket) throw new Error('no socket was created');
    return socket;
  }

  get isLive(): boolean {
    return this.readyState === 0 || this.readyState === 1;
  }

  send(data: string): void {
    if (this.readyState !== 1 || this.sendFails) throw new Error('InvalidStateError: the socket is not open');
    this.sent.push(data);
  }

  /** Closing from the client side; the close event follows at once. */
  close(code?: number): void {
    this.closeCodes.push(code);
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.onclose?.({ code: code ?? 1005 } as CloseEvent);
  }

  // The server side.

  accept(): void {
    this.readyState = 1;
    this.onopen?.(new Event('open'));
  }

  deliver(message: unknown): void {
    const data = typeof message === 'string' ? message : JSON.stringify(message);
    this.onmessage?.({ data } as MessageEvent);
  }

  drop(code = 1006): void {
    this.readyState = 3;
    this.onclose?.({ code } as CloseEvent);
  }
}
