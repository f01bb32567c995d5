// Everything the card, the menu and the voice participant menu read for one member: the member's
// current record (the store's entry for that key, so a patched standing shows at once), the
// viewer's flags over them, the friend state and the one-press actions.

import { useMemo } from 'react';
import { useFriendActions } from '../../foundation/friends/useFriendActions';
import { useAppStore } from '../../foundation/store/appStore';
import type { ServerMember } from '../../foundation/model';
import { useMyPermissionSet } from '../../foundation/store/useMyPermissionSet';
import {
  friendStateOf,
  inVoiceByName,
  moderationFlags,
  moderationPermissionsOf,
  type FriendState,
  type InteractionTarget,
  type InteractionUser,
  type ModerationFlags,
} from './moderationModel';
import { postModerationAction } from './moderationRequests';
import { QUICK_ACTIONS, type QuickAction } from './restrictions';

const NO_MEMBERS: readonly ServerMember[] = [];
const NO_PARTICIPANTS: Readonly<Record<string, readonly string[]>> = {};

export interface MemberModeration {
  user: InteractionUser;
  flags: ModerationFlags;
  inVoice: boolean;
  presence: string;
  friendState: FriendState;
  addFriend(): void;
  /** Given only while the member has a friend request waiting for the viewer. */
  acceptFriend?: () => void;
  quick(action: QuickAction): void;
}

/** The store's record of the member wins over the caller's copy, field by field. */
function currentUser(given: InteractionUser, stored: ServerMember | undefined): InteractionUser {
  if (!stored) return given;
  return { ...given, ...stored, avatarUrl: stored.avatarUrl ?? given.avatarUrl ?? null };
}

export function useMemberModeration(target: InteractionTarget | null, viewerKey: string): MemberModeration | null {
  const serverUrl = target?.serverUrl ?? null;
  const key = target?.publicKey ?? '';
  const members = useAppStore((s) => (serverUrl ? s.members[serverUrl] : undefined)) ?? NO_MEMBERS;
  const participants = useAppStore((s) => (serverUrl ? s.cache[serverUrl]?.voiceParticipants : undefined)) ?? NO_PARTICIPANTS;
  const presence = useAppStore((s) => s.presences[key]) ?? 'offline';
  const isFriend = useAppStore((s) => s.friends.some((f) => f.publicKey === key));
  const incoming = useAppStore((s) => (serverUrl ? s.incomingFriendRequests[serverUrl] : undefined));
  const outgoing = useAppStore((s) => (serverUrl ? s.outgoingFriendRequests[serverUrl] : undefined));
  const permissionSet = useMyPermissionSet(serverUrl);
  const friendActions = useFriendActions();

  return useMemo(() => {
    if (!target || !serverUrl) return null;
    const stored = members.find((m) => m.publicKey === key);
    const user = currentUser(target.user, stored);
    const flags = moderationFlags(key, user.role, viewerKey, moderationPermissionsOf(permissionSet));
    const friendState = friendStateOf(key, {
      friendKeys: isFriend ? new Set([key]) : new Set(),
      incoming: incoming ?? [],
      outgoing: outgoing ?? [],
    });
    const request = incoming?.find((r) => r.requesterId === key);
    return {
      user,
      flags,
      inVoice: inVoiceByName(user, members, participants),
      presence,
      friendState,
      addFriend: () => void friendActions.sendRequest(serverUrl, key).catch(() => undefined),
      acceptFriend: request ? () => void friendActions.accept(serverUrl, request.id, key).catch(() => undefined) : undefined,
      quick: (action: QuickAction) => {
        const { path, patch } = QUICK_ACTIONS[action];
        void postModerationAction(serverUrl, path, key, () => useAppStore.getState().patchMemberModeration(serverUrl, key, patch));
      },
    };
  }, [target, serverUrl, key, members, participants, presence, isFriend, incoming, outgoing, permissionSet, viewerKey, friendActions]);
}
