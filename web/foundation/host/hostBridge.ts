// Host commands for the rest of the client: whether the page runs inside the desktop program,
// running a command, the window's label and the text of a host error.
import type { HostArgsParam, HostCommandName, HostCommandResults } from './hostCommands';
import { hostBridgeGlobal } from './hostGlobal';

/** Fixed once when the script loads: true inside the desktop program's windows. */
export const isDesktopHost: boolean = hostBridgeGlobal() !== undefined;

type HostCore = typeof import('./hostCore');
let core: Promise<HostCore> | null = null;

/**
 * Runs a host command (one of hostCommands.ts, with its arguments). Resolves with its JSON result;
 * rejects with the host's error text unchanged (a string), so callers can show it as it stands.
 * No time-out, no retry.
 */
export async function invokeHost<C extends HostCommandName>(
  command: C,
  ...[args]: HostArgsParam<C>
): Promise<HostCommandResults[C]> {
  core ??= import('./hostCore');
  const { invoke } = await core;
  return (await invoke(command, args ?? {})) as HostCommandResults[C];
}

/** The label of the window this page runs in ("main", "logbrowser"), "main" outside the host. */
export function currentWindowLabel(): string {
  return hostBridgeGlobal()?.windowLabel ?? 'main';
}

/** The text of a rejection: host rejections are plain strings, everything else an Error. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
