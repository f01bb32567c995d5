// What the user is completing: completion looks only at the very end of the whole text, never at
// the caret, so an at-sign or a colon typed in the middle of a text offers nothing.

export interface CompletionQueries {
  /** The word after a trailing "@" (possibly empty), or null. */
  mentionQuery: string | null;
  /** The shortcode characters after a trailing ":" (at least one), or null. */
  emojiQuery: string | null;
}

function isWordCode(code: number): boolean {
  return (
    (code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5a) || (code >= 0x61 && code <= 0x7a) || code === 0x5f
  );
}

function isShortcodeCode(code: number): boolean {
  return (code >= 0x30 && code <= 0x39) || (code >= 0x61 && code <= 0x7a) || code === 0x5f;
}

/** Start of the run of characters accepted by `accepts` that ends the text. */
function trailingRunStart(text: string, accepts: (code: number) => boolean): number {
  let start = text.length;
  while (start > 0 && accepts(text.charCodeAt(start - 1))) start--;
  return start;
}

/** The word characters (A-Z, a-z, 0-9, "_", possibly none) after an "@" that ends the text. */
export function mentionQueryOf(text: string): string | null {
  const start = trailingRunStart(text, isWordCode);
  return start > 0 && text[start - 1] === '@' ? text.slice(start) : null;
}

/** One or more of a-z, 0-9 and "_" after a ":" that ends the text. */
export function emojiQueryOf(text: string): string | null {
  const start = trailingRunStart(text, isShortcodeCode);
  return start < text.length && start > 0 && text[start - 1] === ':' ? text.slice(start) : null;
}

/** Both queries of a text; a mention query, when there is one, leaves no room for a shortcode. */
export function completionQueries(text: string): CompletionQueries {
  const mentionQuery = mentionQueryOf(text);
  return { mentionQuery, emojiQuery: mentionQuery === null ? emojiQueryOf(text) : null };
}
