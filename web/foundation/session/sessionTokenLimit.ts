// A server chooses its session token's length. Every server's token lives in one credential entry,
// so a server that hands out an enormous token must not be able to make the entry unsavable for
// all the others: such a token is refused, and that server's login fails on its own.

/** The longest token kept, in bytes of its UTF-8 form; real tokens are a few hundred at most. */
export const MAX_SESSION_TOKEN_BYTES = 4096;

export const LOGIN_TOKEN_TOO_LONG =
  'Login failed: the server gave a session token longer than 4 KiB, which cannot be saved';

const encoder = new TextEncoder();

/** Whether a token is something the credential entry keeps: a non-empty text within the bound. */
export function isStorableSessionToken(token: unknown): token is string {
  if (typeof token !== 'string' || token === '') return false;
  // Each UTF-16 unit takes at most three bytes, so short texts need no encoding.
  if (token.length * 3 <= MAX_SESSION_TOKEN_BYTES) return true;
  return token.length <= MAX_SESSION_TOKEN_BYTES && encoder.encode(token).length <= MAX_SESSION_TOKEN_BYTES;
}

/** The token map as the credential entry keeps it: empty and over-long tokens are left out. */
export function storableSessionTokens(tokens: Readonly<Record<string, unknown>> | null | undefined): Record<string, string> {
  const kept: Record<string, string> = {};
  for (const [url, token] of Object.entries(tokens ?? {})) {
    if (isStorableSessionToken(token)) kept[url] = token;
  }
  return kept;
}
