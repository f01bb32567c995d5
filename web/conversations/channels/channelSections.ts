// The channel list as the column draws it: every group in order with the channels it shows.

import { orderedVisibleChannels } from '../../foundation/root/orderedVisibleChannels';
import type { Channel, ChannelGroup } from '../../foundation/model';

export interface ChannelSection {
  group: ChannelGroup;
  expanded: boolean;
  /** Empty while the group is collapsed. */
  channels: Channel[];
}

/** The groups by position, stable; the same order `groupsInOrder` gives every other view. */
export function groupsInOrder(groups: readonly ChannelGroup[]): ChannelGroup[] {
  return [...groups].sort((a, b) => a.position - b.position);
}

/**
 * One section per group, in the order and with the channels the navigation keys walk through
 * (`orderedVisibleChannels`), so the list and the keys never disagree. A collapsed group keeps its
 * header; a channel of an unknown group is in no section.
 */
export function channelSections(
  channels: readonly Channel[],
  groups: readonly ChannelGroup[],
  collapsedGroupIds: readonly string[],
  hideMuted: boolean,
  isMuted: (channelId: string) => boolean,
  activeChannelId: string | null | undefined,
): ChannelSection[] {
  return groupsInOrder(groups).map((group) => {
    const expanded = !collapsedGroupIds.includes(group.id);
    return {
      group,
      expanded,
      channels: expanded ? orderedVisibleChannels(channels, [group], [], hideMuted, isMuted, activeChannelId) : [],
    };
  });
}
