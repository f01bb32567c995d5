// The "Channels" section's data and texts: the live groups, the deleted channels and groups, who
// may purge and manage groups, and the refusal texts of each action.

import type { AdminAnswer } from '../common/adminRequests';

export interface GroupRow {
  id: string;
  name: string;
}

export interface DeletedChannelRow {
  id: string;
  name: string;
  type: string;
  messageCount: number;
  deletedByUsername?: string;
  deletedAt: string;
}

export interface DeletedGroupRow {
  id: string;
  name: string;
  deletedChannelCount: number;
  deletedByUsername?: string;
  deletedAt: string;
}

export const CHANNELS_TEXTS = {
  heading: 'Channels',
  line: 'Organize channels into groups, and manage deleted channels and groups below.',
  groups: 'Channel Groups',
  noGroups: 'No channel groups yet.',
  rename: 'Rename',
  delete: 'Delete',
  cancel: 'Cancel',
  save: 'Save',
  newGroupPlaceholder: 'New group name...',
  newGroup: 'New Group',
  creating: 'Creating…',
  deletedChannels: 'Deleted Channels',
  deletedChannelsLine:
    'Deleted channels are kept with all of their messages until someone purges them. Restoring one brings its history back exactly as it was.',
  deletedChannelsForbidden: 'Viewing deleted channels requires the Delete Channels permission.',
  noDeletedChannels: 'No deleted channels.',
  restore: 'Restore',
  purge: 'Purge',
  purgeForever: 'Purge Forever',
  purging: 'Purging…',
  deleteGroup: 'Delete Group',
  deleting: 'Deleting…',
  deletedGroups: 'Deleted Channel Groups',
  deletedGroupsLine:
    'Deleting a group soft-deletes every channel that was in it too. Restoring the group brings it back empty — its channels come back on their own from the log above (or automatically, the moment any one of them is restored).',
  deletedGroupsForbidden: 'Viewing deleted channel groups requires the Manage Channel Groups permission.',
  noDeletedGroups: 'No deleted channel groups.',
  groupsForbidden: "You don't have permission to manage channel groups.",
  someone: 'someone no longer here',
} as const;

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;
const text = (value: unknown) => (typeof value === 'string' ? value : null);
const count = (value: unknown) => (typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : 0);

function rows<T>(body: unknown, read: (item: Record<string, unknown>) => T | null): T[] {
  if (!Array.isArray(body)) return [];
  return body.flatMap((item) => {
    const row = isObject(item) ? read(item) : null;
    return row ? [row] : [];
  });
}

export function readGroups(body: unknown): GroupRow[] {
  return rows(body, (g) => {
    const id = text(g.id);
    return id === null ? null : { id, name: text(g.name) ?? '' };
  });
}

export function readDeletedChannels(body: unknown): DeletedChannelRow[] {
  return rows(body, (c) => {
    const id = text(c.id);
    if (id === null) return null;
    const by = text(c.deletedByUsername);
    return { id, name: text(c.name) ?? '', type: text(c.type) ?? 'text', messageCount: count(c.messageCount), ...(by !== null ? { deletedByUsername: by } : {}), deletedAt: text(c.deletedAt) ?? '' };
  });
}

export function readDeletedGroups(body: unknown): DeletedGroupRow[] {
  return rows(body, (g) => {
    const id = text(g.id);
    if (id === null) return null;
    const by = text(g.deletedByUsername);
    return { id, name: text(g.name) ?? '', deletedChannelCount: count(g.deletedChannelCount), ...(by !== null ? { deletedByUsername: by } : {}), deletedAt: text(g.deletedAt) ?? '' };
  });
}

/** canPurge and canManageGroups from a GET "/me/permissions" answer (both false when unreadable). */
export function readAbilities(body: unknown): { canPurge: boolean; canManageGroups: boolean } {
  if (!isObject(body)) return { canPurge: false, canManageGroups: false };
  const held = Array.isArray(body.permissions) ? body.permissions.filter((p): p is string => typeof p === 'string') : [];
  const owner = body.role === 'owner';
  return { canPurge: owner || held.includes('manage_server'), canManageGroups: owner || held.includes('manage_channel_groups') };
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function deletedChannelLine(row: DeletedChannelRow, when: string): string {
  return `${plural(row.messageCount, 'message')} · deleted by ${row.deletedByUsername ?? CHANNELS_TEXTS.someone} · ${when}`;
}

export function deletedGroupLine(row: DeletedGroupRow, when: string): string {
  return `${plural(row.deletedChannelCount, 'channel')} still deleted · deleted by ${row.deletedByUsername ?? CHANNELS_TEXTS.someone} · ${when}`;
}

export function purgeChannelTexts(row: DeletedChannelRow) {
  return {
    title: `Permanently delete #${row.name}?`,
    text: `This destroys the channel and all ${row.messageCount} of its messages. It cannot be undone and the channel can never be restored.`,
  };
}

export function deleteGroupTexts(row: GroupRow) {
  return {
    title: `Delete “${row.name}”?`,
    text: 'This also deletes every channel currently in this group. Nothing is destroyed — channels can be restored individually, or the whole group can be restored from Deleted Channel Groups below.',
  };
}

export function purgeGroupTexts(row: DeletedGroupRow) {
  const what =
    row.deletedChannelCount === 0
      ? 'has no still-deleted channels left to take with it'
      : `all ${plural(row.deletedChannelCount, 'channel')} still deleted inside it, and their messages`;
  return { title: `Permanently delete “${row.name}”?`, text: `This destroys the group and ${what}. It cannot be undone.` };
}

export type GroupAction = 'create' | 'rename' | 'delete';
export type DeletedAction = 'restore' | 'purge';

/** The text shown when an action did not succeed: null answer = the request failed outright. */
export function groupActionError(action: GroupAction, answer: AdminAnswer | null): string {
  const fallback = `Could not ${action} that group.`;
  if (answer === null) return fallback;
  if (answer.status === 403) return CHANNELS_TEXTS.groupsForbidden;
  return answer.error ?? fallback;
}

export function deletedActionError(kind: 'channel' | 'group', action: DeletedAction, answer: AdminAnswer | null): string {
  const fallback = `Could not ${action} that ${kind}.`;
  if (answer === null) return fallback;
  if (answer.status === 403) return `You don't have permission to ${action} ${kind === 'channel' ? 'channels' : 'channel groups'}.`;
  return answer.error ?? fallback;
}
