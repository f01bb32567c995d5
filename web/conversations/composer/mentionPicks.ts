// The mentions picked from the list, and what they become in the sent text. The text shows readable
// labels; at send time each picked "@label" becomes "@" and the member's public key (roles and
// "everyone" stay as they are). Only whole tokens count as mentions: an "@" right after a word
// character (an e-mail address) or a label followed by a word character ("@Al" inside "@Alex") is
// left alone, and where labels overlap the longest one wins.

/** One pick from the mention list: the label shown, and the text the label stands for. */
export interface MentionPick {
  label: string;
  replacement: string;
}

const WORD = /[A-Za-z0-9_]/;

function isWordCharacter(character: string | undefined): boolean {
  return character !== undefined && WORD.test(character);
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
}

/** The distinct labels of the picks, longest first (equal lengths in pick order). */
function labelsLongestFirst(picks: readonly MentionPick[]): string[] {
  const labels = [...new Set(picks.map((pick) => pick.label).filter((label) => label !== ''))];
  return labels.sort((a, b) => b.length - a.length);
}

/** "@" not after a word character, one of the labels (longest first), no word character after it. */
function mentionPattern(labels: readonly string[]): RegExp {
  return new RegExp(`(?<![A-Za-z0-9_])@(${labels.map(escapeRegExp).join('|')})(?![A-Za-z0-9_])`, 'g');
}

/** Label -> the replacements of its picks, in pick order. */
function replacementsByLabel(picks: readonly MentionPick[]): Map<string, string[]> {
  const byLabel = new Map<string, string[]>();
  for (const { label, replacement } of picks) {
    const list = byLabel.get(label);
    if (list) list.push(replacement);
    else byLabel.set(label, [replacement]);
  }
  return byLabel;
}

/**
 * The text with every picked mention replaced. Two members may share a label: the first
 * occurrence of that label gets the first pick's replacement, the second the second's, and any
 * further occurrence the last pick's, so each pick keeps its own member.
 */
export function transformMentions(text: string, picks: readonly MentionPick[]): string {
  const labels = labelsLongestFirst(picks);
  if (labels.length === 0 || !text.includes('@')) return text;
  const byLabel = replacementsByLabel(picks);
  const seen = new Map<string, number>();
  return text.replace(mentionPattern(labels), (_match, label: string) => {
    const replacements = byLabel.get(label)!;
    const index = seen.get(label) ?? 0;
    seen.set(label, index + 1);
    return `@${replacements[Math.min(index, replacements.length - 1)]}`;
  });
}

/** A picked mention that ends at the caret: where it starts and its label; null when none does. */
export function mentionTokenBefore(
  text: string,
  caret: number,
  picks: readonly MentionPick[],
): { start: number; label: string } | null {
  if (isWordCharacter(text[caret])) return null;
  const before = text.slice(0, caret);
  for (const label of labelsLongestFirst(picks)) {
    const start = caret - label.length - 1;
    if (start < 0 || !before.endsWith(`@${label}`) || isWordCharacter(text[start - 1])) continue;
    return { start, label };
  }
  return null;
}

/** Length of the picked mention ("@" and label) that ends at the caret, else 0. */
export function mentionTokenLengthAt(text: string, caret: number, picks: readonly MentionPick[]): number {
  const token = mentionTokenBefore(text, caret, picks);
  return token === null ? 0 : caret - token.start;
}

/**
 * The picks without the one that stood for the mention starting at `start`: that mention's place
 * among the occurrences of its label in the text tells which pick it was.
 */
export function picksWithoutMentionAt(
  text: string,
  start: number,
  label: string,
  picks: readonly MentionPick[],
): MentionPick[] {
  let occurrence = 0;
  for (const match of text.slice(0, start).matchAll(mentionPattern(labelsLongestFirst(picks)))) {
    if (match[1] === label) occurrence++;
  }
  let seen = 0;
  return picks.filter((pick) => pick.label !== label || seen++ !== occurrence);
}

const SHORTCODE_BEFORE_CARET = /:[a-z0-9_]{1,32}:$/;

/** Length of the shortcode token (":", 1 to 32 of a-z, 0-9, "_", ":") that ends at the caret, else 0. */
export function shortcodeTokenLengthAt(text: string, caret: number): number {
  const match = SHORTCODE_BEFORE_CARET.exec(text.slice(Math.max(0, caret - 34), caret));
  return match ? match[0].length : 0;
}

/** The text with its trailing "@" and word replaced by "@", the label and one blank. */
export function withMentionCompleted(text: string, label: string): string {
  const at = text.lastIndexOf('@');
  return `${at < 0 ? text : text.slice(0, at)}@${label} `;
}

/** The text with its trailing ":" and shortcode characters replaced by ":name: ". */
export function withShortcodeCompleted(text: string, name: string): string {
  const colon = text.lastIndexOf(':');
  return `${colon < 0 ? text : text.slice(0, colon)}:${name}: `;
}
