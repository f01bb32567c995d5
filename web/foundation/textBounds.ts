// How much of a text that someone else wrote is drawn. A chat server keeps a message to a few
// thousand characters, but a hostile one can send a megabyte, and drawing it (its layout, its
// Markdown) holds the page for seconds, again whenever it is shown. Beyond the bound a text is cut
// and says how much was left out; nothing else of it is drawn.

/** A server's own limit on a message's length. */
export const SHOWN_TEXT_MAX_CHARS = 4_000;

export interface BoundedText {
  /** The text, or its start when it was cut. */
  text: string;
  /** How many characters were left out; 0 when it is whole. */
  hidden: number;
}

/** The text up to `max` characters, never splitting a character written as two code units. */
export function boundedText(text: string, max: number = SHOWN_TEXT_MAX_CHARS): BoundedText {
  if (text.length <= max) return { text, hidden: 0 };
  const last = text.charCodeAt(max - 1);
  const cut = last >= 0xd800 && last <= 0xdbff ? max - 1 : max;
  return { text: text.slice(0, cut), hidden: text.length - cut };
}

/** The visible note after a cut text. */
export function hiddenTextNote(hidden: number): string {
  return `… ${hidden.toLocaleString('en-US')} more characters not shown`;
}

/** The text as one string: whole, or cut with its note after it. */
export function boundedTextLine(text: string, max: number = SHOWN_TEXT_MAX_CHARS): string {
  const bounded = boundedText(text, max);
  return bounded.hidden === 0 ? bounded.text : `${bounded.text} ${hiddenTextNote(bounded.hidden)}`;
}
