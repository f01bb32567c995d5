// The unread and mention marks of a text channel's row.

import type { ChannelReadState } from '../../foundation/model';

/** Unread as the row shows it: a muted channel never looks unread, but its mentions still count. */
export function channelUnread(readState: ChannelReadState | undefined, muted: boolean): {
  unread: boolean;
  mentionCount: number;
} {
  return { unread: !muted && readState?.unread === true, mentionCount: readState?.mentionCount ?? 0 };
}

export interface ChannelRowMarks {
  showDot: boolean;
  /** Brighter icon and name, heavier name. */
  emphasised: boolean;
  /** The mention badge's text, or null for none. */
  badge: string | null;
}

export function channelRowMarks(unread: boolean, mentionCount: number, isActive: boolean): ChannelRowMarks {
  return {
    showDot: unread && !isActive,
    emphasised: unread || isActive,
    badge: mentionCount > 0 && !isActive ? (mentionCount > 99 ? '99+' : String(mentionCount)) : null,
  };
}
