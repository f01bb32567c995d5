// Reading the JSON objects the identity is stored as (the credential entry, the metadata file,
// the serialized identity): the checks every reader of them shares.

export type JsonObject = Record<string, unknown>;

export function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The object a JSON text holds; throws when the text is no JSON or holds something else. */
export function parseObject(text: string, what: string): JsonObject {
  const value: unknown = JSON.parse(text);
  if (!isObject(value)) throw new Error(`The ${what} is not a JSON object`);
  return value;
}

/** A field that holds text, and not the empty text. */
export function hasText(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}
