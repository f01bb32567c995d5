import type { MemberModerationState, PresenceStatus, ServerMember } from '../../model';
import { firstEntries, firstItems, setBounded, STORE_LIMITS } from '../limits';
import { seedPresences as mergePresenceSeed, type PresenceMap } from '../presence';
import type { StoreSet } from './storeSet';

export interface MembersSlice {
  members: Record<string, ServerMember[]>;
  setMembers: (serverUrl: string, list: ServerMember[]) => void;
  appendMember: (serverUrl: string, member: ServerMember) => void;
  setMemberCustomRoles: (
    serverUrl: string,
    key: string,
    customRoles: ServerMember['customRoles'],
  ) => void;
  setMemberNickname: (serverUrl: string, key: string, nickname: string | null) => void;
  patchMemberModeration: (
    serverUrl: string,
    key: string,
    partial: Partial<MemberModerationState>,
  ) => void;
  presences: PresenceMap;
  setPresence: (key: string, status: PresenceStatus) => void;
  setPresences: (map: PresenceMap) => void;
  seedPresences: (seed: PresenceMap, seedTime: number) => void;
  profileVersions: Record<string, number>;
  bumpProfileVersion: (key: string) => void;
}

const MODERATION_FIELDS = [
  'voiceBanned',
  'chatBanned',
  'timedOut',
  'serverMuted',
  'serverDeafened',
  'timeoutUntil',
] as const satisfies readonly (keyof MemberModerationState)[];

const withMember = (
  s: MembersSlice,
  serverUrl: string,
  key: string,
  fn: (member: ServerMember) => ServerMember,
): MembersSlice | Partial<MembersSlice> => {
  const list = s.members[serverUrl];
  const index = list ? list.findIndex((m) => m.publicKey === key) : -1;
  if (!list || index < 0) return s;
  const next = list.slice();
  next[index] = fn(list[index]!);
  return { members: { ...s.members, [serverUrl]: next } };
};

export function createMembersSlice(set: StoreSet<MembersSlice>): MembersSlice {
  // Presence update times live outside the state: they only steer seeding and must never wake
  // a subscriber.
  let presenceSetTimes = new Map<string, number>();
  let presenceBulkTime = 0;

  return {
    members: {},
    setMembers: (serverUrl, list) =>
      set((s) => ({
        members: { ...s.members, [serverUrl]: firstItems(list, STORE_LIMITS.membersPerServer) },
      })),
    appendMember: (serverUrl, member) =>
      set((s) => {
        const list = s.members[serverUrl] ?? [];
        if (list.length >= STORE_LIMITS.membersPerServer) return s;
        if (list.some((m) => m.publicKey === member.publicKey)) return s;
        return { members: { ...s.members, [serverUrl]: [...list, member] } };
      }),
    setMemberCustomRoles: (serverUrl, key, customRoles) =>
      set((s) => withMember(s, serverUrl, key, (m) => ({ ...m, customRoles }))),
    setMemberNickname: (serverUrl, key, nickname) =>
      set((s) => withMember(s, serverUrl, key, (m) => ({ ...m, nickname }))),
    patchMemberModeration: (serverUrl, key, partial) =>
      set((s) =>
        withMember(s, serverUrl, key, (m) => {
          const picked: Partial<MemberModerationState> = {};
          for (const field of MODERATION_FIELDS) {
            if (field in partial) Object.assign(picked, { [field]: partial[field] });
          }
          return { ...m, ...picked };
        }),
      ),
    presences: {},
    setPresence: (key, status) =>
      set((s) => {
        const presences = setBounded(s.presences, key, status, STORE_LIMITS.presences);
        if (presences === s.presences) return s;
        presenceSetTimes.set(key, Date.now());
        return { presences };
      }),
    setPresences: (map) =>
      set(() => {
        presenceBulkTime = Date.now();
        presenceSetTimes = new Map();
        return { presences: firstEntries(map, STORE_LIMITS.presences) };
      }),
    seedPresences: (seed, seedTime) =>
      set((s) => {
        const next = mergePresenceSeed(
          s.presences,
          seed,
          presenceSetTimes,
          presenceBulkTime,
          seedTime,
        );
        return next === undefined ? s : { presences: firstEntries(next, STORE_LIMITS.presences) };
      }),
    profileVersions: {},
    bumpProfileVersion: (key) =>
      set((s) => {
        const profileVersions = setBounded(
          s.profileVersions,
          key,
          (s.profileVersions[key] ?? 0) + 1,
          STORE_LIMITS.profileVersions,
        );
        return profileVersions === s.profileVersions ? s : { profileVersions };
      }),
  };
}
