// The Log Browser's lists: every channel (deleted ones too), every user the server knows, the audit
// log, every channel message (deleted ones too) and the uploaded files. Each needs
// `access_log_browser` (the owner holds every permission): 403 {error} without it.
//
// The history, message and media lists come newest first, 50 a page; `before` (an ISO time) gives
// the rows strictly earlier, and with `inclusive=true` also those at that time. `filter` is a
// small expression the server evaluates: comparisons `field op 'value'` (op one of = != > < >= <=)
// joined by AND; anything else is refused with 400 {error}.
//
// The uploaded files are records the control port plants (POST /log-browser/media {files}).

import type { ServerContext } from './context.ts';
import { HttpError, isObject, objectBody, ok, type RequestContext, type Router } from './router.ts';
import type { ServerState } from './state.ts';

export const LOG_PAGE_SIZE = 50;

export interface LogMediaRecord {
  id: string;
  url: string;
  mimeType: string;
  sizeBytes: number;
  uploaderKey: string;
  createdAt: string;
}

// Kept beside the state it belongs to, so a reset (a fresh state) forgets the files too.
const mediaByState = new WeakMap<ServerState, LogMediaRecord[]>();

function mediaOf(state: ServerState): LogMediaRecord[] {
  let list = mediaByState.get(state);
  if (!list) {
    list = [];
    mediaByState.set(state, list);
  }
  return list;
}

function requireBrowser(rc: RequestContext): void {
  if (!rc.server.state.permissionsOf(rc.caller).includes('access_log_browser')) {
    throw new HttpError(403, 'Missing permission access_log_browser');
  }
}

type Row = Record<string, unknown>;
type Test = (row: Row) => boolean;

const CLAUSE = /^\s*([A-Za-z_][A-Za-z0-9_.]*)\s*(=|!=|>=|<=|>|<)\s*'([^']*)'\s*$/;

function fieldOf(row: Row, path: string): unknown {
  let value: unknown = row;
  for (const part of path.split('.')) value = isObject(value) ? value[part] : undefined;
  return value;
}

/** The test of a filter expression; throws 400 when the expression cannot be read. */
export function parseFilter(text: string): Test {
  const clauses = text.split(/\s+AND\s+/i).map((clause) => {
    const match = CLAUSE.exec(clause);
    if (!match) throw new HttpError(400, `Cannot read the filter near "${clause.trim()}"`);
    const [, field, op, wanted] = match as unknown as [string, string, string, string];
    return (row: Row) => {
      const raw = fieldOf(row, field);
      if (raw === undefined || raw === null) return op === '!=';
      const have = String(raw);
      switch (op) {
        case '=':
          return have === wanted;
        case '!=':
          return have !== wanted;
        case '>':
          return have > wanted;
        case '<':
          return have < wanted;
        case '>=':
          return have >= wanted;
        default:
          return have <= wanted;
      }
    };
  });
  return (row) => clauses.every((test) => test(row));
}

/** One page, newest first (the same time: the later written first), after the scope's tests. */
function page<T extends Row>(rc: RequestContext, rows: readonly T[], timeField: string, tests: Test[]): T[] {
  const before = rc.query.get('before');
  const inclusive = rc.query.get('inclusive') === 'true';
  if (before !== null && !Number.isFinite(Date.parse(before))) throw new HttpError(400, 'before must be an ISO time');
  const cut = before === null ? null : Date.parse(before);
  const filter = rc.query.get('filter');
  if (filter) tests = [...tests, parseFilter(filter)];
  return rows
    .map((row, index) => ({ row, index, ms: Date.parse(String(row[timeField])) }))
    .sort((a, b) => b.ms - a.ms || b.index - a.index)
    .filter(({ ms }) => cut === null || ms < cut || (inclusive && ms === cut))
    .filter(({ row }) => tests.every((test) => test(row)))
    .slice(0, LOG_PAGE_SIZE)
    .map(({ row }) => row);
}

/** A test that a field equals the query parameter, when the parameter is given. */
function equals(rc: RequestContext, parameter: string, read: (row: Row) => unknown): Test[] {
  const wanted = rc.query.get(parameter);
  return wanted ? [(row) => String(read(row)) === wanted] : [];
}

export function registerLogBrowserRoutes(router: Router): void {
  router.add('GET', '/log-browser/channels', (rc) => {
    requireBrowser(rc);
    const { state } = rc.server;
    return ok([
      ...state.channels.map((c) => ({ id: c.id, name: c.name, type: c.type })),
      ...state.content.deletedChannels.map((d) => ({ id: d.channel.id, name: d.channel.name, type: d.channel.type, deletedAt: d.deletedAt })),
    ]);
  });

  router.add('GET', '/log-browser/users', (rc) => {
    requireBrowser(rc);
    const { state } = rc.server;
    return ok(
      [...state.users.values()].map((u) => ({
        publicKey: u.publicKey,
        ...(u.username ? { username: u.username } : {}),
        status: state.presenceOf(u.publicKey),
      })),
    );
  });

  router.add('GET', '/log-browser/history', (rc) => {
    requireBrowser(rc);
    const rows = rc.server.state.admin.audit as unknown as Row[];
    return ok(page(rc, rows, 'timestamp', equals(rc, 'actorPublicKey', (row) => fieldOf(row, 'actor.publicKey'))));
  });

  router.add('GET', '/log-browser/messages', (rc) => {
    requireBrowser(rc);
    const rows: Row[] = rc.server.state.messages.map((m) => ({
      id: m.id,
      channelId: m.roomId,
      senderId: m.senderId,
      content: m.content,
      timestamp: m.timestamp,
      ...(m.deletedAt ? { deletedAt: m.deletedAt } : {}),
      ...(m.editedAt ? { editedAt: m.editedAt } : {}),
    }));
    const tests = [...equals(rc, 'channelId', (row) => row.channelId), ...equals(rc, 'senderId', (row) => row.senderId)];
    return ok(page(rc, rows, 'timestamp', tests));
  });

  router.add('GET', '/log-browser/media', (rc) => {
    requireBrowser(rc);
    const rows = mediaOf(rc.server.state) as unknown as Row[];
    return ok(page(rc, rows, 'createdAt', equals(rc, 'uploaderKey', (row) => row.uploaderKey)));
  });
}

function mediaInput(raw: unknown, server: ServerContext, index: number): LogMediaRecord {
  if (!isObject(raw) || typeof raw.url !== 'string' || typeof raw.uploaderKey !== 'string') {
    throw new HttpError(400, `files[${index}] needs url and uploaderKey`);
  }
  const createdAt = raw.createdAt ?? server.clock.iso();
  if (typeof createdAt !== 'string' || !Number.isFinite(Date.parse(createdAt))) throw new HttpError(400, `files[${index}].createdAt must be an ISO time`);
  const sizeBytes = raw.sizeBytes ?? 0;
  if (!Number.isInteger(sizeBytes) || (sizeBytes as number) < 0) throw new HttpError(400, `files[${index}].sizeBytes must be a whole number`);
  return {
    id: typeof raw.id === 'string' ? raw.id : `media-${mediaOf(server.state).length + index + 1}`,
    url: raw.url,
    mimeType: typeof raw.mimeType === 'string' ? raw.mimeType : 'application/octet-stream',
    sizeBytes: sizeBytes as number,
    uploaderKey: raw.uploaderKey,
    createdAt,
  };
}

/** Control port: plant uploaded-file records ({files: [{url, uploaderKey, mimeType?, sizeBytes?, createdAt?, id?}]}). */
export function registerLogBrowserControlRoutes(router: Router, server: ServerContext): void {
  router.add(
    'POST',
    '/log-browser/media',
    (rc) => {
      const body = objectBody(rc);
      if (!Array.isArray(body.files)) throw new HttpError(400, 'files must be a list');
      const files = body.files.map((raw, i) => mediaInput(raw, server, i));
      mediaOf(server.state).push(...files);
      return ok({ added: files.length });
    },
    { auth: false },
  );
}
