// A server's members, their presence and roles.

export const PresenceStatus = {
  ONLINE: 'online',
  OFFLINE: 'offline',
  AWAY: 'away',
  DO_NOT_DISTURB: 'do_not_disturb',
  INVISIBLE: 'invisible',
} as const;
export type PresenceStatus = (typeof PresenceStatus)[keyof typeof PresenceStatus];

export interface MemberModerationState {
  voiceBanned: boolean;
  chatBanned: boolean;
  timedOut: boolean;
  serverMuted: boolean;
  serverDeafened: boolean;
  /** ISO 8601, or null when not timed out. */
  timeoutUntil: string | null;
}

export interface ServerMember extends MemberModerationState {
  /** "" when the server sends none. */
  publicKey: string;
  /** "Unknown" when the server sends none. */
  username: string;
  nickname: string | null;
  /** A loaded member starts online; live presence comes from the presence map. */
  status: PresenceStatus;
  avatarUrl?: string;
  /** Base role: "owner", "admin" or "member". */
  role: string;
  /** As the server sends it. */
  joinedAt?: string | number | null;
  customRoles: { id: string; name: string; color: string }[];
}

export type RoleDisplay = 'hoist' | 'cosmetic' | 'none';

/** A role's colour when the server sends none. */
export const DEFAULT_ROLE_COLOR = '#5865f2';

export interface Role {
  id: string;
  name: string;
  /** DEFAULT_ROLE_COLOR when the server sends none. */
  color: string;
  isBuiltIn: boolean;
  display: RoleDisplay;
}

export function normalizeRoleDisplay(value: unknown): RoleDisplay {
  return value === 'hoist' || value === 'cosmetic' ? value : 'none';
}
