// Helpers shared by the session tests: an installed client configuration with an in-memory
// token store, a fake fetch that answers like a chat server, and fake server sockets.

import { vi } from 'vitest';
import { configureClient, resetApiClientForTests, type ApiClientConfig } from '../session/apiClient';
import { FakeSocket } from './fakeSocket';
import { resetSocketRegistryForTests, setServerSocketFactory } from '../session/socketRegistry';

export interface RecordedRequest {
  url: string;
  method: string;
  headers: Headers;
  body: BodyInit | null | undefined;
}

export type Route = (request: RecordedRequest) => Response | Promise<Response>;

export function jsonResponse(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

/** Replaces fetch; each request is recorded and answered by the route. */
export function stubFetch(route: Route): RecordedRequest[] {
  const requests: RecordedRequest[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
      const request: RecordedRequest = {
        url: String(input),
        method: init.method ?? 'GET',
        headers: new Headers(init.headers),
        body: init.body,
      };
      requests.push(request);
      return route(request);
    }),
  );
  return requests;
}

export function bodyOf(request: RecordedRequest): unknown {
  return JSON.parse(String(request.body));
}

export function installClient(tokens: Record<string, string> = {}) {
  const store = new Map(Object.entries(tokens));
  const config = {
    publicKey: 'PUBKEY',
    signChallenge: vi.fn(async (challenge: string) => `signed(${challenge})`),
    getSessionToken: vi.fn((serverUrl: string) => store.get(serverUrl) ?? null),
    setSessionToken: vi.fn((serverUrl: string, token: string) => {
      store.set(serverUrl, token);
    }),
    onSessionExpired: vi.fn((serverUrl: string) => {
      store.delete(serverUrl);
    }),
  } satisfies ApiClientConfig;
  configureClient(config);
  return { config, store };
}

/**
 * Starts from an empty socket registry and client whose sockets are `FakeSocket`s, with the
 * given session tokens installed.
 */
export function installFakeSockets(tokens: Record<string, string> = {}) {
  resetSocketRegistryForTests();
  resetApiClientForTests();
  FakeSocket.reset();
  setServerSocketFactory(FakeSocket.factory);
  return installClient(tokens);
}
