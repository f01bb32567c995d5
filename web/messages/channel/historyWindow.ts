// How much of a channel's history the page keeps. Paging back brings older pages in one after
// another, and nothing else would ever let them go: a reader who paged through ten thousand
// messages would keep them all, their rows' heights and their lookups, after returning to the
// present. Once the reader is back at the newest messages, the list keeps only its newest
// stretch; older pages come again from the server when the reader scrolls up to them.

import type { ChatMessage } from '../../foundation/model';
import { isUnconfirmed } from '../../foundation/localDb/messageMerge';

/** Messages kept once the reader is back at the newest: two history pages. */
export const HISTORY_WINDOW = 200;
/**
 * The list is cut back only when it holds more than this, so that reading a page back and
 * returning does not drop and fetch the same page again and again.
 */
export const HISTORY_TRIM_AT = HISTORY_WINDOW + 100;

/**
 * The list without its oldest messages beyond the newest `keep`, or null when it holds no more
 * than `trimAt`. Only confirmed messages are dropped: the cut never passes a copy still waiting
 * for its server (pending or failed), so every such copy stays in the list, in its place.
 */
export function trimmedHistory(
  list: readonly ChatMessage[],
  keep = HISTORY_WINDOW,
  trimAt = HISTORY_TRIM_AT,
): ChatMessage[] | null {
  if (list.length <= trimAt) return null;
  let cut = list.length - keep;
  const firstUnconfirmed = list.findIndex(isUnconfirmed);
  if (firstUnconfirmed !== -1) cut = Math.min(cut, firstUnconfirmed);
  return cut > 0 ? list.slice(cut) : null;
}
