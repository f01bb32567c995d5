// Why a message row stands out, shown by its background (see messageRow.css).

export type RowLookName = 'highlighted' | 'reply-target' | 'mention' | 'hovered' | 'plain';

export interface RowLook {
  /** The row a jump landed on. */
  highlighted: boolean;
  /** The row the composer is replying to. */
  replyTarget: boolean;
  mentionHighlight: boolean;
  hovered: boolean;
}

/** The strongest reason wins: a jump, then the reply, then a mention, then the pointer. */
export function rowLook({ highlighted, replyTarget, mentionHighlight, hovered }: RowLook): RowLookName {
  if (highlighted) return 'highlighted';
  if (replyTarget) return 'reply-target';
  if (mentionHighlight) return 'mention';
  return hovered ? 'hovered' : 'plain';
}
