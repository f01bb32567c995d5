// The channel column's order, shared with the channel navigation keys so that "next" and
// "previous" move exactly as the list on screen reads.

import type { Channel, ChannelGroup } from '../model';

function byPosition<T extends { position: number }>(list: readonly T[]): T[] {
  // Array sort is stable: equal positions keep the store's order.
  return [...list].sort((a, b) => a.position - b.position);
}

/**
 * Channels group after group (groups by position, channels by position within their group).
 * Channels of collapsed groups and channels whose group is unknown are left out; with
 * `hideMuted`, muted channels are too, except the active one, which must stay reachable.
 */
export function orderedVisibleChannels(
  channels: readonly Channel[],
  groups: readonly ChannelGroup[],
  collapsedGroupIds: readonly string[],
  hideMuted: boolean,
  isMuted: (channelId: string) => boolean,
  activeChannelId: string | null | undefined,
): Channel[] {
  const collapsed = new Set(collapsedGroupIds);
  const result: Channel[] = [];
  for (const group of byPosition(groups)) {
    if (collapsed.has(group.id)) continue;
    for (const channel of byPosition(channels.filter((c) => c.groupId === group.id))) {
      if (hideMuted && channel.id !== activeChannelId && isMuted(channel.id)) continue;
      result.push(channel);
    }
  }
  return result;
}
