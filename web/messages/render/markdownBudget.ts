// Reading Markdown costs far more than the length of its text: a thousand nested quote marks or
// emphasis marks hold the page for a few hundred milliseconds (and twenty thousand for seconds),
// as the nesting is parsed and laid out. So only a message's first lines are read as Markdown,
// while they stay within MARKDOWN_MAX_CHARS characters and MARKDOWN_MAX_MARKS characters that can
// start Markdown; the lines after them are drawn as plain text. Every message the composer can
// send fits within the first bound.

import type { InlineToken } from './contentLayout';

export const MARKDOWN_MAX_CHARS = 1_024;
export const MARKDOWN_MAX_MARKS = 128;

/** The characters that may start Markdown (as contentLayout's trigger), all of them. */
const MARKS = /[*_`~#[>\\]/g;

/** How many leading tokens lie wholly within the message's Markdown budget. */
export function tokensWithinMarkdownBudget(
  tokens: readonly InlineToken[],
  maxChars: number = MARKDOWN_MAX_CHARS,
  maxMarks: number = MARKDOWN_MAX_MARKS,
): number {
  let chars = 0;
  let marks = 0;
  for (let index = 0; index < tokens.length; index++) {
    const token = tokens[index]!;
    chars += 'value' in token ? token.value.length : token.type === 'code_block' ? token.code.length : 1;
    if (token.type === 'text') marks += token.value.match(MARKS)?.length ?? 0;
    if (chars > maxChars || marks > maxMarks) return index;
  }
  return tokens.length;
}
