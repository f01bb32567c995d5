// The chat server's own update: read its update status, ask it to update and restart, then poll
// until it reports another version or the wait runs out. Plain functions over injected requests
// and timers, so the sequence runs the same in the page and under a fake clock.

import type { ServerUpdateStatus } from '../../foundation/model';

export const SERVER_UPDATE_POLL_MS = 5_000;
export const SERVER_UPDATE_DEADLINE_MS = 600_000;

export const STATUS_PATH = '/admin/update-status';
export const RESTART_PATH = '/admin/update-and-restart';

/** What one OK update-status answer says. */
export interface ServerUpdateInfo {
  updateAvailable: boolean;
  latestVersion: string | null;
  currentVersion: string | null;
}

/** Reads one update-status answer; a field of the wrong kind counts as absent. */
export function parseUpdateStatus(body: unknown): ServerUpdateInfo {
  const record = typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : {};
  const text = (value: unknown) => (typeof value === 'string' && value !== '' ? value : null);
  return {
    updateAvailable: record.updateAvailable === true,
    latestVersion: text(record.latestVersion),
    currentVersion: text(record.currentVersion),
  };
}

/**
 * The server counts as updated only when its version before the request is known and the one
 * read now differs: a status read that failed before the request says nothing about a change.
 */
export function serverVersionChanged(before: string | null, now: string | null): boolean {
  return before !== null && now !== null && now !== before;
}

export interface ServerUpdateDeps {
  /** One status read: the answer's current version, or null when it yielded nothing. */
  readStatus(): Promise<string | null>;
  /** The update-and-restart request: true for an OK answer; throws when the request fails. */
  requestRestart(): Promise<boolean>;
  setStatus(status: ServerUpdateStatus): void;
  now(): number;
  schedule(run: () => void, ms: number): void;
  log(message: string, error: unknown): void;
}

const IDLE: ServerUpdateStatus = { updating: false, doneVersion: null };

/** Runs one server update to its end; the polls go on by themselves after it resolves. */
export async function runServerUpdate(deps: ServerUpdateDeps): Promise<void> {
  deps.setStatus({ updating: true, doneVersion: null });
  const before = await deps.readStatus();
  let accepted: boolean;
  try {
    accepted = await deps.requestRestart();
  } catch (error) {
    deps.log('[updater] server install failed:', error);
    accepted = false;
  }
  if (!accepted) {
    deps.setStatus(IDLE);
    return;
  }
  const deadline = deps.now() + SERVER_UPDATE_DEADLINE_MS;
  const poll = async () => {
    if (deps.now() > deadline) {
      deps.setStatus(IDLE);
      return;
    }
    const current = await deps.readStatus();
    if (serverVersionChanged(before, current)) {
      deps.setStatus({ updating: false, doneVersion: current });
      return;
    }
    deps.schedule(() => void poll(), SERVER_UPDATE_POLL_MS);
  };
  deps.schedule(() => void poll(), SERVER_UPDATE_POLL_MS);
}
