// Scripted answers: a test tells the server how to answer the next matching request(s) instead
// of (or before) handling them for real, to reach the client's failure, race and retry paths.

import { HttpError, isObject } from './router.ts';

export type DropMode = 'before' | 'after-commit';

export interface ScriptRule {
  id: number;
  /** Upper-case method, or "*" for any method except OPTIONS. */
  method: string;
  /** Exact path; "*" matches any run of characters; a "?" makes it match path and query. */
  path: string;
  /** Answer with this status and body instead of the real handler; null runs the real handler. */
  status: number | null;
  body: unknown;
  headers: Record<string, string>;
  delayMs: number;
  /** The request waits until the test releases held requests (POST /script/release). */
  held: boolean;
  /**
   * "before": destroy the connection without doing anything; "after-commit": run the real
   * handler (its effects happen) and then destroy the connection without answering.
   */
  drop: DropMode | null;
  /** Remaining uses; null for a rule that stays until cleared. */
  remaining: number | null;
  /** With a list body: the answer is that list's items this many times over, written piece by piece. */
  repeat: number;
  /** The answer goes out in chunks without a Content-Length, so its size is known only once read. */
  chunked: boolean;
  used: number;
}

export function parseRule(input: unknown, id: number): ScriptRule {
  if (!isObject(input)) throw new HttpError(400, 'a rule must be a JSON object');
  const { method, path, status, body, headers, delayMs, held, drop, times, repeat, chunked } = input;
  if (typeof method !== 'string' || method === '') throw new HttpError(400, 'method is required');
  if (typeof path !== 'string' || !path.startsWith('/')) throw new HttpError(400, 'path must start with "/"');
  if (status !== undefined && status !== null && !(Number.isInteger(status) && (status as number) >= 100 && (status as number) <= 599))
    throw new HttpError(400, 'status must be an HTTP status code');
  if (headers !== undefined && !(isObject(headers) && Object.values(headers).every((v) => typeof v === 'string')))
    throw new HttpError(400, 'headers must map names to strings');
  if (delayMs !== undefined && !(typeof delayMs === 'number' && delayMs >= 0 && delayMs <= 600_000))
    throw new HttpError(400, 'delayMs must be between 0 and 600000');
  if (held !== undefined && typeof held !== 'boolean') throw new HttpError(400, 'held must be a boolean');
  if (drop !== undefined && drop !== null && drop !== 'before' && drop !== 'after-commit')
    throw new HttpError(400, 'drop must be "before" or "after-commit"');
  if (times !== undefined && times !== null && !(Number.isInteger(times) && (times as number) >= 1))
    throw new HttpError(400, 'times must be a positive integer or null');
  if (repeat !== undefined && !(Number.isInteger(repeat) && (repeat as number) >= 1 && (repeat as number) <= 10_000_000))
    throw new HttpError(400, 'repeat must be a whole number from 1 to 10000000');
  if (repeat !== undefined && !Array.isArray(body)) throw new HttpError(400, 'repeat needs a list body');
  if (chunked !== undefined && typeof chunked !== 'boolean') throw new HttpError(400, 'chunked must be true or false');
  const hasStatus = typeof status === 'number';
  if (!hasStatus && drop == null && delayMs === undefined && held !== true)
    throw new HttpError(400, 'a rule needs a status, a drop, a delayMs or held');
  if (hasStatus && drop != null) throw new HttpError(400, 'a dropped request gets no answer, so no status either');
  return {
    id,
    method: method.toUpperCase(),
    path,
    status: hasStatus ? (status as number) : null,
    body,
    headers: (headers as Record<string, string> | undefined) ?? {},
    delayMs: (delayMs as number | undefined) ?? 0,
    held: held === true,
    drop: (drop as DropMode | null | undefined) ?? null,
    remaining: times === null ? null : ((times as number | undefined) ?? 1),
    repeat: (repeat as number | undefined) ?? 1,
    chunked: chunked === true,
    used: 0,
  };
}

function pathMatches(pattern: string, text: string): boolean {
  if (!pattern.includes('*')) return pattern === text;
  const source = pattern
    .split('*')
    .map((piece) => piece.replace(/[.+?^${}()|[\]\\]/g, '\\$&'))
    .join('.*');
  return new RegExp(`^${source}$`).test(text);
}

export class ScriptBook {
  private rules: ScriptRule[] = [];
  private nextId = 1;
  /** Requests of held rules, waiting for a release. */
  private holding: Array<() => void> = [];

  /** Resolves when the test releases held requests (or the rules are cleared). */
  hold(): Promise<void> {
    return new Promise((resolve) => this.holding.push(resolve));
  }

  /** Lets every held request go on; answers how many there were. */
  release(): number {
    const waiting = this.holding;
    this.holding = [];
    for (const resume of waiting) resume();
    return waiting.length;
  }

  /** How many requests are held now. */
  get heldCount(): number {
    return this.holding.length;
  }

  add(input: unknown): ScriptRule {
    const rule = parseRule(input, this.nextId++);
    this.rules.push(rule);
    return rule;
  }

  clear(): void {
    this.rules = [];
    this.release();
  }

  list(): ScriptRule[] {
    return this.rules;
  }

  /** The first rule that matches, with one use consumed; rules are tried in the order added. */
  take(method: string, path: string, search: string): ScriptRule | null {
    const upper = method.toUpperCase();
    for (const rule of this.rules) {
      const methodOk = rule.method === upper || (rule.method === '*' && upper !== 'OPTIONS');
      if (!methodOk) continue;
      const target = rule.path.includes('?') ? path + search : path;
      if (!pathMatches(rule.path, target)) continue;
      rule.used += 1;
      if (rule.remaining !== null) {
        rule.remaining -= 1;
        if (rule.remaining <= 0) this.rules = this.rules.filter((r) => r !== rule);
      }
      return rule;
    }
    return null;
  }
}
