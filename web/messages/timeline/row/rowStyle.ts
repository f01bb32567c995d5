// The message row's background, which tells at a glance why a row stands out.

import type { CSSProperties } from 'react';
import { COLOR } from '../../theme';

/** Rows without a header start their body this far from the left, under the name of the row above. */
export const COMPACT_INSET = 58;

export const JUMP_HIGHLIGHT = 'rgba(88,101,242,0.18)';
export const REPLY_TARGET = 'rgba(88,101,242,0.08)';
export const HOVERED = 'rgba(255,255,255,0.04)';

export interface RowLook {
  /** The row a jump landed on. */
  highlighted: boolean;
  /** The row the composer is replying to. */
  replyTarget: boolean;
  mentionHighlight: boolean;
  hovered: boolean;
}

/** The strongest reason wins: a jump, then the reply, then a mention, then the pointer. */
export function rowBackgroundStyle({ highlighted, replyTarget, mentionHighlight, hovered }: RowLook): CSSProperties {
  // Only the jump highlight fades slowly, so the eye can find the row after the scroll.
  const transition = highlighted ? 'background-color 1s' : 'background-color 0.1s';
  const corners = { borderTopRightRadius: 3, borderBottomRightRadius: 3 };
  if (highlighted) return { ...corners, transition, backgroundColor: JUMP_HIGHLIGHT, borderLeft: '3px solid transparent' };
  if (replyTarget) return { ...corners, transition, backgroundColor: REPLY_TARGET, borderLeft: '3px solid transparent' };
  if (mentionHighlight) {
    return { ...corners, transition, backgroundColor: COLOR.lightYellow, borderLeft: `3px solid ${COLOR.yellow}` };
  }
  return { ...corners, transition, backgroundColor: hovered ? HOVERED : 'transparent', borderLeft: '3px solid transparent' };
}
