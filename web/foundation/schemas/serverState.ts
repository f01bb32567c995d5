// The smaller per-server answers: roles, presence, voice rooms, the user's permissions, custom
// emojis, read state and settings. Each is checked before it reaches the store.

import * as v from 'valibot';
import type { ChannelReadState, CustomEmoji, PresenceStatus } from '../model';
import { finiteNumber, fittingList, fittingMap, looseRecord, repairable, withoutUndefined } from './boundary';
import { safeRoleColor } from './roleColor';

/** A role colour that may reach a style; any other text is left out like a field of the wrong kind. */
export const roleColorText = v.pipe(v.string(), v.check((color) => safeRoleColor(color) !== null, 'a #rrggbb colour'));

export const presenceStatusSchema = v.picklist(['online', 'offline', 'away', 'do_not_disturb', 'invisible']);

/** A role as the server sends it (GET "/roles", "ROLES_UPDATED"); read into the store form later. */
export const roleRecordSchema = looseRecord({
  id: v.union([v.string(), v.number()]),
  name: v.string(),
  color: repairable(roleColorText),
  isBuiltIn: repairable(v.boolean()),
  display: repairable(v.string()),
});

export const roleListSchema = fittingList(roleRecordSchema, 'a role list');

/** Public key to status; entries with another status or an ill-formed key are dropped. */
export const presenceMapSchema = v.pipe(
  fittingMap(presenceStatusSchema, 'a presence map'),
  v.transform((map) => map as Record<string, PresenceStatus>),
);

const nameList = (where: string) => repairable(fittingList(v.string(), where));

export const voiceRoomSchema = v.pipe(
  looseRecord({
    participants: nameList('a voice room\'s participants'),
    mutedIdentities: nameList('a voice room\'s muted list'),
    deafenedIdentities: nameList('a voice room\'s deafened list'),
  }),
  v.transform(withoutUndefined),
);

/** GET "/voice-state": channel id to its room. */
export const voiceStateSchema = fittingMap(voiceRoomSchema, 'GET /voice-state');

export const myPermissionsSchema = looseRecord({
  permissions: repairable(fittingList(v.string(), 'GET /me/permissions')),
  role: repairable(v.string()),
});

export const customEmojiSchema = v.pipe(
  looseRecord({ name: v.pipe(v.string(), v.minLength(1)), url: v.string() }),
  v.transform((emoji) => emoji as CustomEmoji),
);

/** GET "/emojis": `{upToDate: true}`, or the version with its emojis. */
export const emojisAnswerSchema = looseRecord({
  upToDate: repairable(v.boolean()),
  version: repairable(v.string()),
  emojis: repairable(fittingList(customEmojiSchema, 'GET /emojis')),
});

/** The persisted emoji sets: server URL to `{version, list}`. */
export const storedEmojiSetsSchema = fittingMap(
  looseRecord({ version: v.string(), list: fittingList(customEmojiSchema, 'the stored emojis') }),
  'the stored emoji sets',
);

/** The persisted collapsed channel groups: server URL to group ids. */
export const storedCollapsedGroupsSchema = fittingMap(fittingList(v.string(), 'the stored collapsed groups'), 'the stored collapsed groups');

export const channelReadStateSchema = v.pipe(
  looseRecord({ unread: v.boolean(), mentionCount: finiteNumber }),
  v.transform((state) => state as ChannelReadState),
);

/** GET "/me/read-state": channel id to its state. */
export const readStateSchema = fittingMap(channelReadStateSchema, 'GET /me/read-state');

export const serverSettingsSchema = looseRecord({ showDeletedMessages: repairable(v.boolean()) });

export const serverDescriptionSchema = looseRecord({ gifEnabled: repairable(v.boolean()) });

