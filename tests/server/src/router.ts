// A small route table shared by the chat routes and the control routes, plus the helpers that
// turn bad input into the {error} answers clients show.

import type { IncomingHttpHeaders } from 'node:http';

import type { ServerContext } from './context.ts';

export class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
    /** Further fields of the answer body besides `error`. */
    readonly extra: Record<string, unknown> = {},
  ) {
    super(message);
  }
}

export interface Reply {
  status?: number;
  body?: unknown;
  headers?: Record<string, string>;
  /**
   * Runs once the answer is written (or, for a request dropped after commit, once the connection
   * is cut): for effects the client must see after the answer, such as a broadcast.
   */
  after?: () => void | Promise<void>;
}

export interface RequestContext {
  server: ServerContext;
  method: string;
  path: string;
  query: URLSearchParams;
  params: Record<string, string>;
  headers: IncomingHttpHeaders;
  /** Parsed JSON body, or undefined when the body was empty or not JSON. */
  body: unknown;
  bodyText: string;
  /** The body exactly as received (multipart forms are read from these). */
  bodyBytes: Buffer;
  bodyIsInvalidJson: boolean;
  /** The caller's public key on routes that require a bearer token. */
  caller: string;
  token: string | null;
}

export type Handler = (rc: RequestContext) => Reply | Promise<Reply>;

interface Route {
  method: string;
  segments: string[];
  auth: boolean;
  handler: Handler;
}

export type RouteMatch =
  | { kind: 'found'; handler: Handler; auth: boolean; params: Record<string, string> }
  | { kind: 'wrong-method'; allowed: string[] }
  | { kind: 'none' };

function split(path: string): string[] {
  return path.split('/').slice(1);
}

export class Router {
  private routes: Route[] = [];

  /** `pattern` is a path whose ":name" segments become URL-decoded params. */
  add(method: string, pattern: string, handler: Handler, options: { auth?: boolean } = {}): void {
    this.routes.push({ method: method.toUpperCase(), segments: split(pattern), auth: options.auth ?? true, handler });
  }

  match(method: string, path: string): RouteMatch {
    const segments = split(path);
    const allowed: string[] = [];
    for (const route of this.routes) {
      const params = matchSegments(route.segments, segments);
      if (!params) continue;
      if (route.method === method) return { kind: 'found', handler: route.handler, auth: route.auth, params };
      allowed.push(route.method);
    }
    return allowed.length ? { kind: 'wrong-method', allowed } : { kind: 'none' };
  }
}

function matchSegments(pattern: string[], actual: string[]): Record<string, string> | null {
  if (pattern.length !== actual.length) return null;
  const params: Record<string, string> = {};
  for (let i = 0; i < pattern.length; i++) {
    const want = pattern[i]!;
    const got = actual[i]!;
    if (want.startsWith(':')) {
      if (got === '') return null;
      try {
        params[want.slice(1)] = decodeURIComponent(got);
      } catch {
        return null;
      }
    } else if (want !== got) {
      return null;
    }
  }
  return params;
}

// --- input helpers ----------------------------------------------------------------------------

export type JsonObject = Record<string, unknown>;

export function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The request body as a JSON object; 400 otherwise. An empty body counts as {}. */
export function objectBody(rc: RequestContext): JsonObject {
  if (rc.bodyIsInvalidJson) throw new HttpError(400, 'Request body is not valid JSON');
  if (rc.body === undefined) return {};
  if (!isObject(rc.body)) throw new HttpError(400, 'Request body must be a JSON object');
  return rc.body;
}

export function requireString(
  body: JsonObject,
  field: string,
  options: { maxLength?: number; allowEmpty?: boolean } = {},
): string {
  const value = body[field];
  if (typeof value !== 'string') throw new HttpError(400, `${field} is required`);
  if (!options.allowEmpty && value.trim() === '') throw new HttpError(400, `${field} must not be empty`);
  if (options.maxLength !== undefined && value.length > options.maxLength)
    throw new HttpError(400, `${field} is too long`);
  return value;
}

export function optionalString(body: JsonObject, field: string): string | null | undefined {
  const value = body[field];
  if (value === undefined) return undefined;
  if (value === null) return null;
  if (typeof value !== 'string') throw new HttpError(400, `${field} must be a string`);
  return value;
}

export const ok = (body: unknown = { ok: true }, status = 200): Reply => ({ status, body });
