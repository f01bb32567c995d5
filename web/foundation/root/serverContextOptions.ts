// The right-click menu of a server icon in the rail.

import type { MenuOption } from '../overlay/MenuOption';
import type { ChannelReadState, ServerEntry } from '../model';

/** Holding any one of these is what being able to open a server's settings means. */
export const SETTINGS_PERMISSIONS = [
  'manage_server',
  'ban_members',
  'delete_channel',
  'manage_channel_groups',
  'manage_roles',
  'view_audit_log',
  'access_log_browser',
] as const;

export function hasAnyPermission(held: readonly string[] | ReadonlySet<string>, wanted: readonly string[]): boolean {
  const set = held instanceof Set ? held : new Set(held as readonly string[]);
  return wanted.some((permission) => set.has(permission));
}

export interface ServerStanding {
  /** The stored permissions on that server; absent when not loaded. */
  permissions: readonly string[] | undefined;
  /** The stored base role on that server; absent when not loaded. */
  role: string | undefined;
}

export interface ServerContextHandlers {
  markAsRead(entry: ServerEntry): void;
  copyUrl(entry: ServerEntry): void;
  openSettings(entry: ServerEntry): void;
  leave(entry: ServerEntry): void;
}

export function serverContextOptions(
  entry: ServerEntry,
  standing: ServerStanding,
  handlers: ServerContextHandlers,
): MenuOption[] {
  const options: MenuOption[] = [
    { label: 'Mark as Read', onPress: () => handlers.markAsRead(entry) },
    { label: 'Copy URL', onPress: () => handlers.copyUrl(entry) },
  ];
  const joined = !entry.pending && !entry.kicked;
  if (joined && hasAnyPermission(standing.permissions ?? [], SETTINGS_PERMISSIONS)) {
    options.push({ label: 'Server Settings', onPress: () => handlers.openSettings(entry) });
  }
  if (standing.role !== 'owner') {
    options.push({ label: 'Leave Server', destructive: true, onPress: () => handlers.leave(entry) });
  }
  return options;
}

export interface ServerReadPlan {
  /** Every channel known for the server, to be marked read locally. */
  markIds: string[];
  /** The ones among them that are unread, whose read mark the server must learn. */
  postIds: string[];
}

/**
 * Marking a whole server read: the channels the store knows for it (its channel list and its read
 * state), and those of them that are unread or carry mentions.
 */
export function serverReadPlan(
  channelIds: readonly string[],
  readState: Readonly<Record<string, ChannelReadState>> | undefined,
): ServerReadPlan {
  const markIds = [...new Set([...channelIds, ...Object.keys(readState ?? {})])];
  const postIds = markIds.filter((id) => {
    const entry = readState?.[id];
    return entry !== undefined && (entry.unread || entry.mentionCount > 0);
  });
  return { markIds, postIds };
}
