// The building blocks every answer check uses, and the one way a check reports what it dropped.
// Shapes are checked where data enters the client (a REST answer, a socket message, a persisted
// copy), so every view behind that point may rely on them.
//
// What does not fit is dropped or repaired, never passed on: a list keeps the elements that pass;
// a record missing something it cannot do without is dropped; an optional field of the wrong kind
// is left out. The log names where and how many, and the paths and kinds that failed, never the
// values themselves (they may hold tokens or message text).

import * as v from 'valibot';
import { isWellFormedText } from './wellFormed';

type AnySchema = v.GenericSchema;

/**
 * A JSON object with these fields, any others kept. Unlike valibot's own object schemas it
 * refuses a list, whose indexes would otherwise pass for a record's fields.
 */
export function looseRecord<E extends v.ObjectEntries>(entries: E) {
  return v.pipe(v.custom<Record<string, unknown>>(isPlainRecord, 'an object'), v.looseObject(entries));
}

/** A JSON object with exactly these fields (others dropped); a list is refused. */
export function strictRecord<E extends v.ObjectEntries>(entries: E) {
  return v.pipe(v.custom<Record<string, unknown>>(isPlainRecord, 'an object'), v.object(entries));
}

/** Any text that may become part of a request path or query. */
export const wellFormedText = v.pipe(v.string(), v.check(isWellFormedText, 'well-formed text'));

/** An id: a non-empty, well-formed text. */
export const idText = v.pipe(v.string(), v.minLength(1), v.check(isWellFormedText, 'well-formed text'));

/** A number JSON can carry: finite. */
export const finiteNumber = v.pipe(v.number(), v.finite());

/** An optional field that is left out, rather than failing its record, when it has the wrong form. */
export function repairable<S extends AnySchema>(schema: S) {
  return v.fallback(v.optional(schema), undefined);
}

/**
 * Drops the fields a repair left undefined. Data read from JSON never holds undefined, so a record
 * that needed no repair comes out with exactly the fields it came in with.
 */
export function withoutUndefined<T extends object>(record: T): T {
  if (!Object.values(record).includes(undefined)) return record;
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}

function isPlainRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The checked value with the fields in the order they came in. A record that needed no repair
 * then serialises to exactly the text it was read from, so a stored copy stays byte for byte
 * what it was and equal answers compare equal.
 */
export function inInputOrder<T>(input: unknown, output: T): T {
  if (Array.isArray(output)) {
    if (!Array.isArray(input) || input.length !== output.length) return output;
    return output.map((item, index) => inInputOrder(input[index], item)) as T;
  }
  if (!isPlainRecord(output) || !isPlainRecord(input)) return output;
  const ordered: Record<string, unknown> = {};
  const place = (key: string) =>
    Object.defineProperty(ordered, key, {
      value: inInputOrder(input[key], output[key]),
      enumerable: true,
      writable: true,
      configurable: true,
    });
  for (const key of Object.keys(input)) if (Object.hasOwn(output, key)) place(key);
  for (const key of Object.keys(output)) if (!Object.hasOwn(input, key)) place(key);
  return ordered as T;
}

/** The value when it fits, repaired where it may be and in its input order; else the issues. */
export function fit<S extends AnySchema>(
  schema: S,
  value: unknown,
): { ok: true; value: v.InferOutput<S> } | { ok: false; issues: readonly v.BaseIssue<unknown>[] } {
  const result = v.safeParse(schema, value);
  return result.success ? { ok: true, value: inInputOrder(value, result.output) } : { ok: false, issues: result.issues };
}

export function describeIssues(issues: readonly v.BaseIssue<unknown>[]): string {
  const parts = issues.slice(0, 3).map((issue) => `${v.getDotPath(issue) ?? '(root)'}: expected ${issue.expected ?? issue.kind}`);
  return parts.join('; ');
}

/** Logs what a check dropped; `where` names the source, e.g. "GET /channels of https://x". */
export function reportDropped(where: string, dropped: number, total: number, issues: readonly v.BaseIssue<unknown>[]): void {
  if (dropped === 0) return;
  const detail = issues.length > 0 ? ` (${describeIssues(issues)})` : '';
  console.warn(`Dropped ${dropped} of ${total} entries that did not fit from ${where}${detail}`);
}

/** The record when it fits (repaired where it may be), else null; a misfit is logged. */
export function checkRecord<S extends AnySchema>(schema: S, value: unknown, where: string): v.InferOutput<S> | null {
  const result = fit(schema, value);
  if (result.ok) return result.value;
  console.warn(`Ignored an answer that did not fit from ${where} (${describeIssues(result.issues)})`);
  return null;
}

/**
 * The elements of a list that fit, in order (each repaired where it may be); null when the value
 * is not a list at all. Dropped elements are logged.
 */
export function keepFitting<S extends AnySchema>(schema: S, value: unknown, where: string): v.InferOutput<S>[] | null {
  if (!Array.isArray(value)) {
    console.warn(`Ignored an answer that is not a list from ${where}`);
    return null;
  }
  const kept: v.InferOutput<S>[] = [];
  let firstIssues: readonly v.BaseIssue<unknown>[] = [];
  for (const item of value) {
    const result = fit(schema, item);
    if (result.ok) kept.push(result.value);
    else if (firstIssues.length === 0) firstIssues = result.issues;
  }
  reportDropped(where, value.length - kept.length, value.length, firstIssues);
  return kept;
}

/**
 * A list field inside a record: the elements that fit are kept, the rest dropped and logged;
 * anything that is not a list fails the field.
 */
export function fittingList<S extends AnySchema>(schema: S, where: string) {
  return v.pipe(
    v.array(v.unknown()),
    v.transform((items: unknown[]) => keepFitting(schema, items, where) ?? []),
  );
}

/**
 * A map field (JSON object) whose entries must each fit: the keys must be well-formed, the values
 * fit the schema; other entries are dropped and logged.
 */
export function fittingMap<S extends AnySchema>(schema: S, where: string) {
  return v.pipe(
    v.custom<Record<string, unknown>>(isPlainRecord, 'an object'),
    v.transform((entries: Record<string, unknown>) => {
      const kept: Record<string, v.InferOutput<S>> = {};
      const all = Object.entries(entries);
      let firstIssues: readonly v.BaseIssue<unknown>[] = [];
      let count = 0;
      for (const [key, value] of all) {
        const result = fit(schema, value);
        if (result.ok && isWellFormedText(key)) {
          // Defined rather than assigned, so a key such as "__proto__" stays a plain entry.
          Object.defineProperty(kept, key, { value: result.value, enumerable: true, writable: true, configurable: true });
          count += 1;
        } else if (!result.ok && firstIssues.length === 0) firstIssues = result.issues;
      }
      reportDropped(where, all.length - count, all.length, firstIssues);
      return kept;
    }),
  );
}
