// The server's own update with a scripted restart. GET /admin/update-status answers
// {updateAvailable, latestVersion, currentVersion}; POST /admin/update-and-restart answers at once
// and then "restarts": for the restart delay every status read answers 503, and afterwards the
// server runs the version after the restart. Both need `update_server` (403 {error} without it);
// a request while no update is offered answers 409 {error}.
//
// The control port sets the versions, the offer and the delay (POST /server-update); a delay of
// null holds the restart until POST /server-update/finish-restart, so a test decides when the new
// version appears. A reset (a fresh state) starts from the defaults.

import type { ServerContext } from './context.ts';
import { HttpError, objectBody, ok, type RequestContext, type Router } from './router.ts';
import type { ServerState } from './state.ts';

export interface ServerUpdateScript {
  currentVersion: string;
  latestVersion: string;
  updateAvailable: boolean;
  /** The version running after the next restart; the latest version when null. */
  versionAfterRestart: string | null;
  /** Milliseconds until a requested restart finishes; null holds it until the control port ends it. */
  restartDelayMs: number | null;
  restarting: boolean;
  /** How many update-and-restart requests were accepted. */
  restartRequests: number;
}

const DEFAULTS: Omit<ServerUpdateScript, 'restartRequests' | 'restarting'> = {
  currentVersion: '1.0.0',
  latestVersion: '1.0.0',
  updateAvailable: false,
  versionAfterRestart: null,
  restartDelayMs: 2_000,
};

const MAX_DELAY_MS = 600_000;

// Kept beside the state it belongs to, so a reset forgets it; a pending timer of an old state
// only changes that old record.
const scripts = new WeakMap<ServerState, ServerUpdateScript>();
const timers = new WeakMap<ServerUpdateScript, NodeJS.Timeout>();

function scriptOf(state: ServerState): ServerUpdateScript {
  let script = scripts.get(state);
  if (!script) {
    script = { ...DEFAULTS, restarting: false, restartRequests: 0 };
    scripts.set(state, script);
  }
  return script;
}

function requireUpdater(rc: RequestContext): void {
  if (!rc.server.state.permissionsOf(rc.caller).includes('update_server')) {
    throw new HttpError(403, 'Missing permission update_server');
  }
}

function finishRestart(script: ServerUpdateScript): void {
  const timer = timers.get(script);
  if (timer) clearTimeout(timer);
  timers.delete(script);
  if (!script.restarting) return;
  script.currentVersion = script.versionAfterRestart ?? script.latestVersion;
  script.versionAfterRestart = null;
  script.updateAvailable = false;
  script.restarting = false;
}

export function registerServerUpdateRoutes(router: Router): void {
  router.add('GET', '/admin/update-status', (rc) => {
    requireUpdater(rc);
    const script = scriptOf(rc.server.state);
    if (script.restarting) throw new HttpError(503, 'The server is restarting');
    return ok({
      updateAvailable: script.updateAvailable,
      latestVersion: script.latestVersion,
      currentVersion: script.currentVersion,
    });
  });

  router.add('POST', '/admin/update-and-restart', (rc) => {
    requireUpdater(rc);
    const script = scriptOf(rc.server.state);
    if (script.restarting) throw new HttpError(409, 'A restart is already under way');
    if (!script.updateAvailable) throw new HttpError(409, 'No update is available');
    script.restarting = true;
    script.restartRequests += 1;
    if (script.restartDelayMs !== null) {
      const timer = setTimeout(() => finishRestart(script), script.restartDelayMs);
      timer.unref();
      timers.set(script, timer);
    }
    return ok({ ok: true });
  });
}

function optionalVersion(value: unknown, field: string): string | undefined {
  if (value === undefined) return undefined;
  if (typeof value !== 'string' || value === '' || value.length > 64) throw new HttpError(400, `${field} must be a version text`);
  return value;
}

/** Control port: GET and POST /server-update, POST /server-update/finish-restart. */
export function registerServerUpdateControlRoutes(router: Router, server: ServerContext): void {
  const add = (method: string, path: string, handler: Parameters<Router['add']>[2]) =>
    router.add(method, path, handler, { auth: false });

  add('GET', '/server-update', () => ok(scriptOf(server.state)));

  // Any of {currentVersion, latestVersion, updateAvailable, versionAfterRestart, restartDelayMs}.
  add('POST', '/server-update', (rc) => {
    const body = objectBody(rc);
    const script = scriptOf(server.state);
    const current = optionalVersion(body.currentVersion, 'currentVersion');
    const latest = optionalVersion(body.latestVersion, 'latestVersion');
    const after = body.versionAfterRestart === null ? null : optionalVersion(body.versionAfterRestart, 'versionAfterRestart');
    if (body.updateAvailable !== undefined && typeof body.updateAvailable !== 'boolean') {
      throw new HttpError(400, 'updateAvailable must be true or false');
    }
    const delay = body.restartDelayMs;
    if (delay !== undefined && delay !== null && !(Number.isInteger(delay) && (delay as number) >= 0 && (delay as number) <= MAX_DELAY_MS)) {
      throw new HttpError(400, `restartDelayMs must be null or a whole number from 0 to ${MAX_DELAY_MS}`);
    }
    if (current !== undefined) script.currentVersion = current;
    if (latest !== undefined) script.latestVersion = latest;
    if (after !== undefined) script.versionAfterRestart = after;
    if (typeof body.updateAvailable === 'boolean') script.updateAvailable = body.updateAvailable;
    if (delay !== undefined) script.restartDelayMs = delay as number | null;
    return ok(script);
  });

  add('POST', '/server-update/finish-restart', () => {
    const script = scriptOf(server.state);
    if (!script.restarting) throw new HttpError(409, 'No restart is under way');
    finishRestart(script);
    return ok(script);
  });
}
