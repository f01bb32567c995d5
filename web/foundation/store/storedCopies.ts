// Reading the app store's copies kept in local storage, where anything may have been written.
import * as v from 'valibot';
import { checkRecord } from '../schemas/boundary';
import { readCacheSync, readJsonCacheSync, writeCache } from './cache';

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** JSON text parsed as a map; anything that does not parse to one gives the fallback. */
export function readJsonMap<T extends object>(key: string, fallback: T): T {
  const value = readJsonCacheSync<unknown>(key, fallback);
  return isPlainObject(value) ? (value as T) : fallback;
}

/**
 * A stored copy of server data, checked as the server's answers are. A copy with entries that
 * fail is rewritten without them, so it cannot come back at every start; a copy that is not
 * readable at all gives the fallback.
 */
export function readCheckedCopy<S extends v.GenericSchema>(key: string, schema: S, fallback: v.InferOutput<S>): v.InferOutput<S> {
  const text = readCacheSync(key);
  if (text === null) return fallback;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return fallback;
  }
  const checked = checkRecord(schema, value, `the stored ${key}`);
  if (checked === null) return fallback;
  const rewritten = JSON.stringify(checked);
  if (rewritten !== text) writeCache(key, rewritten);
  return checked;
}

export function readJsonList<T>(key: string): T[] {
  const value = readJsonCacheSync<unknown>(key, []);
  return Array.isArray(value) ? (value as T[]) : [];
}
