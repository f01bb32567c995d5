// The working arrangement of the "Arrange Channels" section and the two drags that change it.
// Groups hold their channels' ids in display order; channels in no group are kept aside, in
// their order, so that the saved arrangement names every channel the client knows.

export interface ArrangedGroup {
  id: string;
  name: string;
  channelIds: string[];
}

export interface Arrangement {
  groups: ArrangedGroup[];
  /** Channels in no group; not shown, but sent so that none is left out. */
  ungroupedChannelIds: string[];
}

export interface ChannelInfo {
  name: string;
  type: string;
}

interface ListedGroup {
  id: string;
  name: string;
  position: number;
}

interface ListedChannel {
  id: string;
  name?: string;
  type?: string;
  groupId?: string | null;
  position: number;
}

const byPosition = <T extends { position: number }>(a: T, b: T) => a.position - b.position;

/** Groups by position, each with its channels by position; every other channel aside. */
export function buildArrangement(groups: readonly ListedGroup[], channels: readonly ListedChannel[]): Arrangement {
  const sortedChannels = [...channels].sort(byPosition);
  const groupIds = new Set(groups.map((g) => g.id));
  return {
    groups: [...groups].sort(byPosition).map((group) => ({
      id: group.id,
      name: group.name,
      channelIds: sortedChannels.filter((c) => c.groupId === group.id).map((c) => c.id),
    })),
    ungroupedChannelIds: sortedChannels.filter((c) => c.groupId == null || !groupIds.has(c.groupId)).map((c) => c.id),
  };
}

export function channelInfo(channels: readonly ListedChannel[]): Record<string, ChannelInfo> {
  return Object.fromEntries(channels.map((c) => [c.id, { name: c.name ?? '', type: c.type ?? 'text' }]));
}

/** The dragged group taken out and put at the target group's index; the same value when nothing moves. */
export function moveGroup(arrangement: Arrangement, draggedId: string, targetId: string): Arrangement {
  const from = arrangement.groups.findIndex((g) => g.id === draggedId);
  const to = arrangement.groups.findIndex((g) => g.id === targetId);
  if (from < 0 || to < 0 || from === to) return arrangement;
  const groups = [...arrangement.groups];
  const [dragged] = groups.splice(from, 1);
  groups.splice(to, 0, dragged!);
  return { ...arrangement, groups };
}

/**
 * Where a dragged channel goes in a group's list: before the first other channel whose vertical
 * middle lies below the pointer, else at the end (the index counts the other channels only).
 */
export function insertionIndex(rows: readonly { id: string; middle: number }[], draggedId: string, pointerY: number): number {
  const others = rows.filter((row) => row.id !== draggedId);
  const below = others.findIndex((row) => row.middle > pointerY);
  return below < 0 ? others.length : below;
}

/** The channel taken out of its group and put into the target at the index (clamped); the same value when nothing changes. */
export function moveChannel(arrangement: Arrangement, channelId: string, targetGroupId: string, index: number): Arrangement {
  const source = arrangement.groups.find((g) => g.channelIds.includes(channelId));
  const target = arrangement.groups.find((g) => g.id === targetGroupId);
  if (!source || !target) return arrangement;
  const remaining = target.channelIds.filter((id) => id !== channelId);
  const at = Math.max(0, Math.min(index, remaining.length));
  const placed = [...remaining.slice(0, at), channelId, ...remaining.slice(at)];
  const sourceList = source === target ? placed : source.channelIds.filter((id) => id !== channelId);
  const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((id, i) => id === b[i]);
  if (sameList(sourceList, source.channelIds) && sameList(placed, target.channelIds)) return arrangement;
  return {
    ...arrangement,
    groups: arrangement.groups.map((g) => (g === target ? { ...g, channelIds: placed } : g === source ? { ...g, channelIds: sourceList } : g)),
  };
}

/** The body of PUT "/channel-groups/arrangement": every group in order, and every channel. */
export function arrangementBody(arrangement: Arrangement) {
  return {
    groups: arrangement.groups.map((g) => ({ id: g.id, channelIds: [...g.channelIds] })),
    ungroupedChannelIds: [...arrangement.ungroupedChannelIds],
  };
}

/** What the arrangement depends on: which channels and groups exist and where each channel is. */
export function structureSignature(groups: readonly { id: string }[], channels: readonly { id: string; groupId?: string | null }[]): string {
  const channelPart = channels.map((c) => `${c.id}@${c.groupId ?? ''}`).sort();
  const groupPart = groups.map((g) => g.id).sort();
  return JSON.stringify([groupPart, channelPart]);
}
