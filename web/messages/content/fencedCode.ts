// Fenced code in a message: a line of three or more backquotes (or tildes), optionally followed by
// the code's language, opens a block that runs to a closing line of the same character at least
// as long, or to the end of the message. The lines between are one piece of code, shown
// together; the rest of the message is read line by line as usual.

export type MessagePart =
  /** Message text outside code blocks, without the line feeds that bordered a block. */
  | { kind: 'text'; text: string }
  /** The code's lines joined by line feeds; `language` is the first word after the opening fence, or "". */
  | { kind: 'code'; language: string; code: string };

/** Up to three spaces, the fence, then the rest of the line (the info text). */
const OPENING_FENCE = /^( {0,3})(`{3,}|~{3,})(.*)$/;
const CLOSING_FENCE = /^ {0,3}(`{3,}|~{3,})[ \t]*$/;

interface Fence {
  char: string;
  length: number;
  indent: number;
  language: string;
}

function withoutCarriageReturn(line: string): string {
  return line.endsWith('\r') ? line.slice(0, -1) : line;
}

function openingFence(line: string): Fence | null {
  const match = OPENING_FENCE.exec(withoutCarriageReturn(line));
  if (!match) return null;
  const [, indent, fence, info] = match as unknown as [string, string, string, string];
  // A backquote fence's info text may not hold a backquote (that is inline code on one line).
  if (fence[0] === '`' && info.includes('`')) return null;
  return { char: fence[0]!, length: fence.length, indent: indent.length, language: info.trim().split(/\s+/)[0] ?? '' };
}

function closes(line: string, fence: Fence): boolean {
  const match = CLOSING_FENCE.exec(withoutCarriageReturn(line));
  return match !== null && match[1]![0] === fence.char && match[1]!.length >= fence.length;
}

/** A code line without as many leading spaces as the opening fence was indented by. */
function codeLine(line: string, indent: number): string {
  let cut = 0;
  while (cut < indent && line[cut] === ' ') cut++;
  return withoutCarriageReturn(line.slice(cut));
}

/** The message as text and code parts, in order; a message without a fence is one text part. */
export function splitFencedCode(text: string): MessagePart[] {
  if (!text.includes('```') && !text.includes('~~~')) return text === '' ? [] : [{ kind: 'text', text }];
  const parts: MessagePart[] = [];
  const lines = text.split('\n');
  let pending: string[] = [];
  const flushText = () => {
    const joined = pending.join('\n');
    if (joined !== '') parts.push({ kind: 'text', text: joined });
    pending = [];
  };
  for (let index = 0; index < lines.length; index++) {
    const fence = openingFence(lines[index]!);
    if (fence === null) {
      pending.push(lines[index]!);
      continue;
    }
    flushText();
    const code: string[] = [];
    index++;
    while (index < lines.length && !closes(lines[index]!, fence)) code.push(codeLine(lines[index++]!, fence.indent));
    parts.push({ kind: 'code', language: fence.language, code: code.join('\n') });
  }
  flushText();
  return parts;
}
