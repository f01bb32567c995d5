// The one road from the web client to a chat server's REST API. A server knows the user only by
// the signing public key: the client logs in with a signed challenge, receives a bearer token per
// server, and every request carries it. Tokens are kept by the identity; this module only asks for
// them and hands new ones back.

import { isSecureOrLocalUrl } from '../addressRules';
import { answerLimitFor, boundedAnswer } from './answerLimits';
import { LOGIN_CHALLENGE_REFUSED, looksLikeOtherSignedText } from './loginChallenge';
import { clearLoginProblem, reportLoginProblem } from './loginProblems';
import { isStorableSessionToken, LOGIN_TOKEN_TOO_LONG } from './sessionTokenLimit';

export interface ApiClientConfig {
  /** The identity's signing public key (URL-safe Base64). */
  publicKey: string;
  /** Signature text of a login challenge. */
  signChallenge(challenge: string): Promise<string>;
  /** The current token for a server URL, or null. */
  getSessionToken(serverUrl: string): string | null;
  /** Stores a new token for a server (the identity persists it). */
  setSessionToken(serverUrl: string, token: string): void;
  /** Forgets a server's token after a failed re-login. */
  onSessionExpired(serverUrl: string): void;
}

export const NOT_CONFIGURED = 'api-client not configured — call configureClient first';
export const LOGIN_NO_CHALLENGE = 'Login failed: the server gave no challenge';
export const LOGIN_NO_TOKEN = 'Login failed: the server gave no token';

export function noSessionTokenText(serverUrl: string): string {
  return `No session token for ${serverUrl} — authenticate first`;
}

export function insecureConnectionText(serverUrl: string): string {
  return `Refusing to send credentials over an insecure connection to ${serverUrl}`;
}

let installed: ApiClientConfig | null = null;
/** First logins of `ensureSessionToken`, per server URL. */
const firstLogins = new Map<string, Promise<string>>();
/** Re-logins after a 401, per server URL; kept apart so both kinds may run at once. */
const reLogins = new Map<string, Promise<string>>();

export function configureClient(config: ApiClientConfig): void {
  installed = config;
}

export function getApiClientConfig(): ApiClientConfig {
  if (!installed) throw new Error(NOT_CONFIGURED);
  return installed;
}

/** Forgets the configuration and every login in flight. */
export function resetApiClientForTests(): void {
  installed = null;
  firstLogins.clear();
  reLogins.clear();
}

/**
 * The web view would send plain http to any host, so this layer is where credentials are kept
 * off unencrypted connections to public hosts.
 */
function assertSecureServer(serverUrl: string): void {
  if (!isSecureOrLocalUrl(serverUrl)) throw new Error(insecureConnectionText(serverUrl));
}

/** Registers a login under the server until it settles, without touching a newer registration. */
function track(map: Map<string, Promise<string>>, serverUrl: string, login: Promise<string>): Promise<string> {
  map.set(serverUrl, login);
  const forget = () => {
    if (map.get(serverUrl) === login) map.delete(serverUrl);
  };
  login.then(forget, forget);
  return login;
}

function nonEmptyText(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

/**
 * The JSON body of a login answer. An OK answer that is not JSON fails with the parser's error;
 * a refusal that is not JSON reads as an empty body, so the fixed text explains it.
 */
async function loginAnswer(response: Response): Promise<Record<string, unknown>> {
  let body: unknown;
  try {
    body = await response.json();
  } catch (error) {
    if (response.ok) throw error;
    return {};
  }
  return typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : {};
}

/** The named field of an OK answer; otherwise the server's `error` text or the fixed text. */
function requireField(response: Response, body: Record<string, unknown>, field: string, fallback: string): string {
  const value = nonEmptyText(body[field]);
  if (response.ok && value !== null) return value;
  throw new Error(nonEmptyText(body.error) ?? fallback);
}

async function postJson(serverUrl: string, path: string, body: unknown): Promise<Response> {
  const response = await fetch(`${serverUrl}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  return boundedAnswer(response, answerLimitFor(path), `POST ${path} of ${serverUrl}`);
}

/** A full challenge login; stores the new token and returns it. */
export async function authenticate(serverUrl: string): Promise<string> {
  const config = getApiClientConfig();
  assertSecureServer(serverUrl);

  const challengeResponse = await postJson(serverUrl, '/auth/challenge', { publicKey: config.publicKey });
  const challenge = requireField(challengeResponse, await loginAnswer(challengeResponse), 'challenge', LOGIN_NO_CHALLENGE);
  if (looksLikeOtherSignedText(challenge)) {
    console.warn(`${serverUrl} sent a login challenge shaped like another signed message; not signing it`);
    throw new Error(LOGIN_CHALLENGE_REFUSED);
  }

  const signature = await config.signChallenge(challenge);
  const verifyResponse = await postJson(serverUrl, '/auth/verify', { publicKey: config.publicKey, signature });
  const token = requireField(verifyResponse, await loginAnswer(verifyResponse), 'token', LOGIN_NO_TOKEN);
  if (!isStorableSessionToken(token)) {
    // Kept, it would make the credential entry too large to save for every other server too.
    reportLoginProblem(serverUrl, LOGIN_TOKEN_TOO_LONG);
    throw new Error(LOGIN_TOKEN_TOO_LONG);
  }

  clearLoginProblem(serverUrl);
  config.setSessionToken(serverUrl, token);
  return token;
}

/** The server's token; logs in when there is none, sharing one login among concurrent callers. */
export async function ensureSessionToken(serverUrl: string): Promise<string> {
  const config = getApiClientConfig();
  const existing = config.getSessionToken(serverUrl);
  if (existing) return existing;
  return firstLogins.get(serverUrl) ?? track(firstLogins, serverUrl, authenticate(serverUrl));
}

function requestHeaders(init: RequestInit, token: string): Headers {
  const headers = new Headers();
  // A multipart body needs the boundary the platform writes into its own Content-Type.
  if (!(init.body instanceof FormData)) headers.set('Content-Type', 'application/json');
  new Headers(init.headers).forEach((value, name) => headers.set(name, value));
  headers.set('Authorization', `Bearer ${token}`);
  return headers;
}

/**
 * Sends a request to the server with its session token. Any answer but 401 is returned, to be read
 * no further than its path's byte limit (answerLimits.ts); a 401 triggers one re-login shared by
 * every request of that server that meets it, and the request is repeated once with the new token.
 */
export async function authedFetch(serverUrl: string, path: string, init: RequestInit = {}): Promise<Response> {
  const config = getApiClientConfig();
  assertSecureServer(serverUrl);

  const token = config.getSessionToken(serverUrl) || (await ensureSessionToken(serverUrl));
  if (!token) throw new Error(noSessionTokenText(serverUrl));

  const send = (bearer: string) => fetch(`${serverUrl}${path}`, { ...init, headers: requestHeaders(init, bearer) });
  const bounded = (response: Response) =>
    boundedAnswer(response, answerLimitFor(path), `${(init.method ?? 'GET').toUpperCase()} ${path.split('?', 1)[0]} of ${serverUrl}`);

  const response = await send(token);
  if (response.status !== 401) return bounded(response);

  const running = reLogins.get(serverUrl);
  if (running) return bounded(await send(await running));

  let fresh: string;
  try {
    fresh = await track(reLogins, serverUrl, authenticate(serverUrl));
  } catch (error) {
    config.onSessionExpired(serverUrl);
    throw error;
  }
  return bounded(await send(fresh));
}
