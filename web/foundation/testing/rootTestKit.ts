// Shared by the root tests: a chat server answering through a mocked `authedFetch` and a stubbed
// `fetch`, and a fresh store for every test.

import { vi } from 'vitest';
import { useAppStore } from '../store/appStore';

export interface ServerCall {
  serverUrl: string;
  path: string;
  method: string;
}

export type Answer = unknown | ((call: ServerCall) => Response | Promise<Response>);

export function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

/** Answers by "METHOD path" (path without the query); unknown requests get 404. */
export function fakeServer(answers: Record<string, Answer>) {
  const calls: ServerCall[] = [];
  const answer = async (call: ServerCall): Promise<Response> => {
    calls.push(call);
    const key = `${call.method} ${call.path.split('?')[0]}`;
    if (!(key in answers)) return json({ error: 'not found' }, 404);
    const value = answers[key];
    return typeof value === 'function' ? (value as (c: ServerCall) => Response | Promise<Response>)(call) : json(value);
  };
  const authedFetch = vi.fn((serverUrl: string, path: string, init: RequestInit = {}) =>
    answer({ serverUrl, path, method: init.method ?? 'GET' }),
  );
  const plainFetch = vi.fn((input: RequestInfo | URL) => {
    const url = new URL(String(input));
    return answer({ serverUrl: url.origin, path: `${url.pathname}(plain)`, method: 'GET' });
  });
  const count = (method: string, path: string) => calls.filter((c) => c.method === method && c.path.split('?')[0] === path).length;
  return { calls, authedFetch, plainFetch, count };
}

export function resetStore(): void {
  useAppStore.setState(useAppStore.getInitialState(), true);
}

/** Lets pending promise chains run (also under fake timers). */
export async function flush(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
