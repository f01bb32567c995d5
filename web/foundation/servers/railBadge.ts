import type { IncomingFriendRequest } from '../model';

/** Incoming friend requests of every server plus every unread direct message. */
export function directMessagesBadgeCount(
  incomingFriendRequests: Record<string, readonly IncomingFriendRequest[]>,
  dmUnread: Record<string, number>,
): number {
  let count = 0;
  for (const list of Object.values(incomingFriendRequests)) count += list.length;
  for (const unread of Object.values(dmUnread)) count += unread;
  return count;
}

/** The badge's text; null hides the badge. */
export function badgeLabel(count: number): string | null {
  if (count <= 0) return null;
  return count > 99 ? '99+' : String(count);
}
