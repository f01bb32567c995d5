// Why the last login to a server failed, when the reason is one the user should read (the server
// is reachable but its answer cannot be used). Kept per server, so one server's failure is shown
// for that server alone; a successful login clears it.
import { useSyncExternalStore } from 'react';

const problems = new Map<string, string>();
const listeners = new Set<() => void>();

function changed(): void {
  for (const listener of listeners) listener();
}

export function reportLoginProblem(serverUrl: string, text: string): void {
  if (problems.get(serverUrl) === text) return;
  problems.set(serverUrl, text);
  changed();
}

export function clearLoginProblem(serverUrl: string): void {
  if (problems.delete(serverUrl)) changed();
}

export function loginProblemOf(serverUrl: string): string | null {
  return problems.get(serverUrl) ?? null;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The server's current login problem, or null; re-renders when it changes. */
export function useLoginProblem(serverUrl: string | null): string | null {
  return useSyncExternalStore(subscribe, () => (serverUrl === null ? null : loginProblemOf(serverUrl)));
}

export function resetLoginProblemsForTests(): void {
  problems.clear();
  changed();
}
