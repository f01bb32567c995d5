// What tests assert on from the outside: every HTTP request the server saw (with what it
// answered) and every socket event. Indexes keep growing across clears so that a test can poll
// "everything since index N" without races.

export interface HttpLogEntry {
  index: number;
  kind: 'http';
  time: string;
  method: string;
  path: string;
  query: Record<string, string | string[]>;
  headers: Record<string, string | string[] | undefined>;
  /** Parsed JSON body; raw text when it is not JSON; null when empty. */
  body: unknown;
  /** Public key of a valid bearer token, when one was sent. */
  publicKey: string | null;
  /** Status answered; null while pending or when the connection was dropped. */
  status: number | null;
  scripted: boolean;
  dropped: 'before' | 'after-commit' | null;
  durationMs: number | null;
}

export interface SocketLogEntry {
  index: number;
  kind: 'socket';
  time: string;
  event: 'open' | 'close' | 'message' | 'refused';
  socketId: number | null;
  publicKey: string | null;
  direction?: 'up' | 'down';
  /** The parsed message; raw text when it was not JSON. */
  message?: unknown;
  code?: number;
  reason?: string;
}

export type LogEntry = HttpLogEntry | SocketLogEntry;

type NewEntry<T> = Omit<T, 'index' | 'time' | 'kind'>;

// A performance seed can produce many events; keep memory bounded.
const MAX_ENTRIES = 100_000;

export class RequestLog {
  private entries: LogEntry[] = [];
  private nextIndex = 0;

  constructor(private readonly now: () => Date) {}

  http(entry: NewEntry<HttpLogEntry>): HttpLogEntry {
    const full: HttpLogEntry = { index: this.nextIndex++, kind: 'http', time: this.now().toISOString(), ...entry };
    this.push(full);
    return full;
  }

  socket(entry: NewEntry<SocketLogEntry>): SocketLogEntry {
    const full: SocketLogEntry = { index: this.nextIndex++, kind: 'socket', time: this.now().toISOString(), ...entry };
    this.push(full);
    return full;
  }

  since(index: number): LogEntry[] {
    return this.entries.filter((entry) => entry.index >= index);
  }

  /** The index the next entry will get. */
  get next(): number {
    return this.nextIndex;
  }

  clear(): void {
    this.entries = [];
  }

  private push(entry: LogEntry): void {
    this.entries.push(entry);
    if (this.entries.length > MAX_ENTRIES) this.entries.splice(0, this.entries.length - MAX_ENTRIES);
  }
}
