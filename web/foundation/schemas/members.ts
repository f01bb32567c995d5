// Members as the server sends them (GET "/members", "MEMBER_JOINED", "MEMBER_ROLES_UPDATED") and
// as the member list persists them. A member's key lands in request paths (its profile, the
// member menu), so a key that is not well-formed drops the member; any other field of the wrong
// kind takes the member list's value for "none sent".

import * as v from 'valibot';
import type { ServerMember } from '../model';
import { fittingList, looseRecord, repairable, strictRecord, wellFormedText, withoutUndefined } from './boundary';
import { safeRoleColor } from './roleColor';

const when = v.union([v.string(), v.number(), v.null()]);

/** One custom role of a member as the server sends it; id, name and colour read as texts. */
export const customRoleSchema = v.pipe(
  looseRecord({
    id: v.union([v.string(), v.number()]),
    name: v.string(),
    color: repairable(v.string()),
  }),
  v.transform((role) => ({ id: String(role.id), name: role.name, color: safeRoleColor(role.color) ?? '' })),
);

export const customRolesSchema = fittingList(customRoleSchema, 'a member\'s custom roles');

/** A row of GET "/members"; fields of the wrong kind read as not sent. */
export const memberRowSchema = v.pipe(
  looseRecord({
    publicKey: v.optional(wellFormedText),
    username: repairable(v.string()),
    pfp: repairable(v.nullable(v.string())),
    avatarUrl: repairable(v.string()),
    role: repairable(v.string()),
    joinedAt: repairable(when),
    nickname: repairable(v.nullable(v.string())),
    customRoles: repairable(customRolesSchema),
    timeoutUntil: repairable(v.nullable(v.string())),
  }),
  v.transform((row) => withoutUndefined(row) as Record<string, unknown>),
);

/** A member announced by "MEMBER_JOINED". */
export const joinedMemberSchema = v.pipe(
  looseRecord({
    publicKey: wellFormedText,
    username: repairable(v.string()),
    pfp: repairable(v.nullable(v.string())),
    role: repairable(v.string()),
    joinedAt: repairable(when),
  }),
  v.transform((member) => withoutUndefined(member) as Record<string, unknown>),
);

/** A member as the member list keeps it, e.g. in the persisted copy. */
export const storedMemberSchema = v.pipe(
  strictRecord({
    publicKey: wellFormedText,
    username: v.string(),
    nickname: v.nullable(v.string()),
    status: v.picklist(['online', 'offline', 'away', 'do_not_disturb', 'invisible']),
    avatarUrl: v.optional(v.string()),
    role: v.string(),
    joinedAt: v.optional(when),
    customRoles: v.array(
      strictRecord({ id: v.string(), name: v.string(), color: v.pipe(v.string(), v.transform((color) => safeRoleColor(color) ?? '')) }),
    ),
    voiceBanned: v.boolean(),
    chatBanned: v.boolean(),
    timedOut: v.boolean(),
    serverMuted: v.boolean(),
    serverDeafened: v.boolean(),
    timeoutUntil: v.nullable(v.string()),
  }),
  v.transform((member) => member as ServerMember),
);
