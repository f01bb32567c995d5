// How a user appears in a server's views: name, nickname, picture, roles and moderation state,
// from the server's member list, the viewer's own identity, or the user's profile.

import { useEffect, useMemo, useState } from 'react';
import { useAppStore } from '../../../foundation/store/appStore';
import type { Identity, ServerMember } from '../../../foundation/model';
import { fetchUserProfile } from '../../../foundation/session/userProfile';
import { memberByKey } from './memberIndex';

export interface MemberDisplay {
  publicKey: string;
  username: string;
  nickname: string | null;
  avatarUrl: string | null;
  role: string;
  status: string;
  joinedAt?: ServerMember['joinedAt'];
  customRoles?: ServerMember['customRoles'];
  voiceBanned?: boolean;
  chatBanned?: boolean;
  timedOut?: boolean;
  timeoutUntil?: string | null;
  serverMuted?: boolean;
  serverDeafened?: boolean;
}

type Viewer = Pick<Identity, 'publicKey' | 'username'> & Partial<Pick<Identity, 'pfp'>>;

/** The member entry's own fields, as a display record takes them over. */
function memberFields(member: ServerMember): Omit<MemberDisplay, 'publicKey' | 'username' | 'nickname' | 'avatarUrl' | 'role' | 'status'> {
  return {
    joinedAt: member.joinedAt,
    customRoles: member.customRoles,
    voiceBanned: member.voiceBanned,
    chatBanned: member.chatBanned,
    timedOut: member.timedOut,
    timeoutUntil: member.timeoutUntil,
    serverMuted: member.serverMuted,
    serverDeafened: member.serverDeafened,
  };
}

/** The viewer's own record: their identity's name and picture, with their member entry's standing. */
export function ownDisplay(publicKey: string, identity: Viewer, member: ServerMember | undefined): MemberDisplay {
  const base: MemberDisplay = {
    publicKey,
    username: identity.username,
    nickname: member?.nickname ?? null,
    avatarUrl: identity.pfp ?? null,
    role: 'member',
    status: 'active',
  };
  if (!member) return base;
  return { ...base, role: member.role || base.role, ...memberFields(member) };
}

export function memberDisplay(member: ServerMember): MemberDisplay {
  return {
    publicKey: member.publicKey,
    username: member.username,
    nickname: member.nickname ?? null,
    avatarUrl: member.avatarUrl ?? null,
    role: member.role || 'member',
    status: 'active',
    ...memberFields(member),
  };
}

/** Profiles worked out for users without a member entry, shown at once the next time. */
const profileDisplays = new Map<string, MemberDisplay>();

function profileKey(serverUrl: string, publicKey: string): string {
  return `${serverUrl}\n${publicKey}`;
}

function sameDisplay(a: MemberDisplay | null, b: MemberDisplay | null): boolean {
  if (a === b) return true;
  if (a === null || b === null) return false;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]) as Set<keyof MemberDisplay>;
  for (const key of keys) if (a[key] !== b[key]) return false;
  return true;
}

/** Keeps the previous record while a new one is equal to it in every field. */
function useStableDisplay(next: MemberDisplay | null): MemberDisplay | null {
  const [held, setHeld] = useState(next);
  if (!sameDisplay(held, next)) {
    setHeld(next);
    return next;
  }
  return held;
}

/**
 * The display record of `publicKey` on `serverUrl` for the viewer `identity`. Without a server
 * URL no member entry is read and nothing is fetched; a user with neither member entry nor
 * profile gives null. With `fetchProfile` false the server is not asked: only what the page
 * already holds is used.
 */
export function useMemberDisplay(
  serverUrl: string | null,
  publicKey: string,
  identity: Viewer | null,
  fetchProfile = true,
): MemberDisplay | null {
  const member = useAppStore((s) => (serverUrl === null ? undefined : memberByKey(s.members[serverUrl], publicKey)));
  const profileVersion = useAppStore((s) => s.profileVersions[publicKey] ?? 0);
  const own = identity !== null && identity.publicKey === publicKey;
  const needsProfile = fetchProfile && !own && member === undefined && serverUrl !== null;

  const [fetched, setFetched] = useState<{ key: string; display: MemberDisplay } | null>(null);
  const key = serverUrl === null ? '' : profileKey(serverUrl, publicKey);

  useEffect(() => {
    if (!needsProfile || serverUrl === null) return undefined;
    let current = true;
    void fetchUserProfile(serverUrl, publicKey).then((profile) => {
      if (!profile) return;
      // The member entry may have arrived meanwhile; its fields are read as they are now.
      const entry = memberByKey(useAppStore.getState().members[serverUrl], publicKey);
      const display: MemberDisplay = {
        publicKey,
        username: profile.username,
        nickname: profile.nickname ?? null,
        avatarUrl: profile.pfp ?? null,
        role: profile.role ?? 'member',
        status: profile.status ?? 'active',
        joinedAt: entry?.joinedAt,
        customRoles: entry?.customRoles,
      };
      profileDisplays.set(profileKey(serverUrl, publicKey), display);
      if (current) setFetched({ key: profileKey(serverUrl, publicKey), display });
    });
    return () => {
      current = false;
    };
  }, [needsProfile, serverUrl, publicKey, profileVersion]);

  const next = useMemo((): MemberDisplay | null => {
    if (own && identity !== null) return ownDisplay(publicKey, identity, member);
    if (member) return memberDisplay(member);
    if (serverUrl === null) return null;
    if (fetched?.key === key) return fetched.display;
    return profileDisplays.get(key) ?? null;
  }, [own, identity, publicKey, member, serverUrl, key, fetched]);

  return useStableDisplay(next);
}
