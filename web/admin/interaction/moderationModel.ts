// What the profile card and the member menu offer for one member, worked out from plain inputs:
// the moderation fields, the viewer's permissions, the friend lists and the voice rooms.

import type { IncomingFriendRequest, OutgoingFriendRequest } from '../../foundation/model';

/** The member record as the card, the menu and the dialogs read it. */
export interface InteractionUser {
  publicKey: string;
  username: string;
  nickname?: string | null;
  avatarUrl?: string | null;
  role?: string;
  joinedAt?: string | number | null;
  customRoles?: readonly { id: string; name: string; color: string }[];
  voiceBanned?: boolean;
  chatBanned?: boolean;
  timedOut?: boolean;
  timeoutUntil?: string | null;
  serverMuted?: boolean;
  serverDeafened?: boolean;
}

/** A member the card and menu are opened for: always named by the signing public key. */
export interface InteractionTarget {
  publicKey: string;
  serverUrl: string;
  user: InteractionUser;
}

export const REASON_MAX_LENGTH = 200;

/** The longest timeout a server accepts: 28 days. */
export const MAX_TIMEOUT_MS = 2_419_200_000;

/** Nickname, else user name, else the start of the key. */
export function targetDisplayName(user: Pick<InteractionUser, 'publicKey' | 'username' | 'nickname'>): string {
  return user.nickname || user.username || `${user.publicKey.slice(0, 8)}…`;
}

export type FriendState = 'friends' | 'pending-incoming' | 'pending-outgoing' | 'none';

export interface FriendLists {
  friendKeys: ReadonlySet<string>;
  incoming: readonly Pick<IncomingFriendRequest, 'id' | 'requesterId'>[];
  outgoing: readonly Pick<OutgoingFriendRequest, 'recipientId'>[];
}

/** A friendship wins over a request; a request from them wins over one to them. */
export function friendStateOf(publicKey: string, lists: FriendLists): FriendState {
  if (lists.friendKeys.has(publicKey)) return 'friends';
  if (lists.incoming.some((request) => request.requesterId === publicKey)) return 'pending-incoming';
  if (lists.outgoing.some((request) => request.recipientId === publicKey)) return 'pending-outgoing';
  return 'none';
}

/** The permission identifiers behind each kind of action. */
export interface ModerationPermissions {
  kick: boolean;
  ban: boolean;
  voice: boolean;
  chat: boolean;
  timeout: boolean;
}

export function moderationPermissionsOf(set: ReadonlySet<string>): ModerationPermissions {
  return {
    kick: set.has('kick_members'),
    ban: set.has('ban_members'),
    voice: set.has('moderate_voice'),
    chat: set.has('moderate_chat'),
    timeout: set.has('moderate_timeout'),
  };
}

export interface ModerationFlags extends ModerationPermissions {
  own: boolean;
  targetIsOwner: boolean;
  canModerateMembership: boolean;
  canModerateAny: boolean;
}

export function moderationFlags(targetKey: string, targetRole: string | undefined, viewerKey: string, permissions: ModerationPermissions): ModerationFlags {
  const own = targetKey === viewerKey;
  const targetIsOwner = targetRole === 'owner';
  const open = !own && !targetIsOwner;
  return {
    ...permissions,
    own,
    targetIsOwner,
    canModerateMembership: open && (permissions.kick || permissions.ban),
    canModerateAny: open && (permissions.voice || permissions.chat || permissions.timeout),
  };
}

/**
 * Whether the member is in one of the server's voice rooms. The rooms list their participants by
 * the name they joined under, not by key, so a name counts only when no other member of the
 * server goes by the same name: otherwise the entry could act on the wrong person's session.
 */
export function inVoiceByName(
  user: Pick<InteractionUser, 'publicKey' | 'username' | 'nickname'>,
  members: readonly Pick<InteractionUser, 'publicKey' | 'username' | 'nickname'>[],
  participants: Readonly<Record<string, readonly string[]>>,
): boolean {
  const name = user.nickname || user.username;
  if (!name) return false;
  const sharing = members.filter((m) => m.publicKey !== user.publicKey && (m.nickname || m.username) === name);
  if (sharing.length > 0) return false;
  return Object.values(participants).some((names) => names.includes(name));
}

/** What choosing a member-menu entry does. */
export type MenuAction =
  | 'viewProfile'
  | 'voiceKick'
  | 'serverMute'
  | 'serverUnmute'
  | 'serverDeafen'
  | 'serverUndeafen'
  | 'voiceBan'
  | 'voiceUnban'
  | 'chatBan'
  | 'chatUnban'
  | 'timeout'
  | 'timeoutRemove'
  | 'kick'
  | 'ban';

export interface MenuEntry {
  label: string;
  action: MenuAction;
  destructive?: boolean;
}

/** The member menu's entries, in order, for the flags and the member's current standing. */
export function memberMenuEntries(flags: ModerationFlags, user: InteractionUser, inVoice: boolean): MenuEntry[] {
  const entries: MenuEntry[] = [{ label: 'View Profile', action: 'viewProfile' }];
  if (flags.canModerateAny && flags.voice) {
    if (inVoice) entries.push({ label: 'Kick from Voice', action: 'voiceKick' });
    if (user.serverDeafened) {
      entries.push({ label: 'Remove Server Deafen', action: 'serverUndeafen' });
    } else {
      entries.push(
        user.serverMuted
          ? { label: 'Remove Server Mute', action: 'serverUnmute' }
          : { label: 'Server Mute', action: 'serverMute', destructive: true },
        { label: 'Server Deafen', action: 'serverDeafen', destructive: true },
      );
    }
    entries.push(
      user.voiceBanned
        ? { label: 'Unban from Voice', action: 'voiceUnban' }
        : { label: 'Ban from Voice', action: 'voiceBan', destructive: true },
    );
  }
  if (flags.canModerateAny && flags.chat) {
    entries.push(
      user.chatBanned ? { label: 'Unban from Chat', action: 'chatUnban' } : { label: 'Chat Ban', action: 'chatBan', destructive: true },
    );
  }
  if (flags.canModerateAny && flags.timeout) {
    entries.push(
      user.timedOut ? { label: 'Remove Timeout', action: 'timeoutRemove' } : { label: 'Timeout', action: 'timeout', destructive: true },
    );
  }
  if (flags.canModerateMembership && flags.kick) entries.push({ label: 'Kick from Server', action: 'kick' });
  if (flags.canModerateMembership && flags.ban) entries.push({ label: 'Ban from Server', action: 'ban', destructive: true });
  return entries;
}
