// Every message a chat server pushes over its socket is checked here before any subscriber sees
// it. A message of a known type that does not fit is dropped (and logged); its optional parts of
// the wrong kind are left out and its lists keep the elements that fit. A type the catalogue does
// not know is passed on as it is: every subscriber ignores it.

import * as v from 'valibot';
import { SOCKET_MESSAGE_MAX_CHARS } from '../session/answerLimits';
import type { ServerSocketEvent } from '../session/socketMessages';
import { channelGroupPatchSchema, channelGroupSchema, channelPatchSchema, channelSchema } from './channels';
import { customRolesSchema, joinedMemberSchema } from './members';
import { messageFields, withoutLocalState } from './messages';
import { presenceMapSchema, presenceStatusSchema, roleListSchema } from './serverState';
import { describeIssues, finiteNumber, fit, fittingList, idText, looseRecord, repairable, wellFormedText, withoutUndefined } from './boundary';

type AnySchema = v.GenericSchema;

const event = (entries: v.ObjectEntries) => v.pipe(looseRecord(entries), v.transform(withoutUndefined));
const nameList = (where: string) => fittingList(v.string(), where);
const optionalText = repairable(v.nullable(v.string()));

const EVENT_SCHEMAS: Readonly<Record<string, AnySchema>> = {
  HEARTBEAT_ACK: event({}),
  NEW_MESSAGE: v.pipe(
    event({
      ...messageFields,
      channelId: idText,
      tempId: repairable(v.union([v.string(), finiteNumber])),
      messageType: repairable(v.picklist(['text', 'gif'])),
      mentionedPublicKeys: repairable(nameList('NEW_MESSAGE mentions')),
    }),
    v.transform(withoutLocalState),
  ),
  REACTION_UPDATED: event({
    channelId: idText,
    messageId: finiteNumber,
    emoji: v.pipe(v.string(), v.minLength(1)),
    userPublicKey: wellFormedText,
    action: v.string(),
  }),
  MESSAGE_DELETED: event({ channelId: idText, id: finiteNumber }),
  MESSAGE_EDITED: event({ channelId: idText, id: finiteNumber, content: v.string(), editedAt: v.string() }),
  TYPING: event({ channelId: idText, username: v.string() }),
  DIRECT_MESSAGE: event({
    id: v.union([idText, finiteNumber]),
    senderId: idText,
    recipientId: idText,
    content: v.string(),
    timestamp: v.string(),
    signature: v.string(),
  }),
  FRIEND_REQUEST_RECEIVED: event({
    // Servers number their requests; the same id comes back in the accept and reject paths.
    id: v.union([idText, finiteNumber]),
    requesterId: idText,
    requesterUsername: v.string(),
    requesterPfp: optionalText,
    requesterEncryptionPublicKey: optionalText,
    createdAt: v.string(),
  }),
  FRIEND_REQUEST_ACCEPTED: event({
    recipientId: idText,
    recipientUsername: v.string(),
    recipientPfp: optionalText,
    recipientEncryptionPublicKey: optionalText,
    since: v.string(),
  }),
  FRIEND_REMOVED: event({ publicKey: idText }),
  CHANNEL_CREATED: event({ channel: channelSchema }),
  CHANNEL_RESTORED: event({ channel: channelSchema }),
  CHANNEL_UPDATED: event({ channel: channelPatchSchema }),
  CHANNEL_DELETED: event({ channelId: idText }),
  CHANNEL_PURGED: event({ channelId: idText }),
  CHANNEL_GROUP_CREATED: event({ group: channelGroupSchema }),
  CHANNEL_GROUP_RESTORED: event({ group: channelGroupSchema }),
  CHANNEL_GROUP_UPDATED: event({ group: channelGroupPatchSchema }),
  CHANNEL_GROUP_DELETED: event({ groupId: idText }),
  CHANNEL_GROUP_PURGED: event({ groupId: idText }),
  CHANNEL_ARRANGEMENT_UPDATED: event({
    groups: repairable(fittingList(channelGroupPatchSchema, 'CHANNEL_ARRANGEMENT_UPDATED groups')),
    channels: repairable(fittingList(channelPatchSchema, 'CHANNEL_ARRANGEMENT_UPDATED channels')),
  }),
  VOICE_STATE: event({
    channelId: idText,
    participants: nameList('VOICE_STATE participants'),
    mutedIdentities: repairable(nameList('VOICE_STATE muted list')),
    deafenedIdentities: repairable(nameList('VOICE_STATE deafened list')),
  }),
  PROFILE_UPDATED: event({ publicKey: idText, nickname: optionalText }),
  MEMBER_ROLES_UPDATED: event({ publicKey: idText, customRoles: repairable(customRolesSchema) }),
  ROLES_UPDATED: event({ roles: repairable(roleListSchema) }),
  KICKED: event({}),
  BANNED: event({}),
  MEMBER_JOINED: event({ member: joinedMemberSchema }),
  PRESENCE_SNAPSHOT: event({ presences: presenceMapSchema }),
  STATUS_CHANGED: event({ publicKey: idText, status: presenceStatusSchema }),
  EMOJIS_UPDATED: event({}),
};

/**
 * The socket message in the text, checked; null for text that is not a JSON object with a text
 * `type`, or a known message that does not fit. `where` names the server in the log.
 */
export function checkSocketMessage(data: unknown, where: string): ServerSocketEvent | null {
  if (typeof data !== 'string') return null;
  if (data.length > SOCKET_MESSAGE_MAX_CHARS) {
    console.error(`Refused a socket message from ${where}: it is longer than ${SOCKET_MESSAGE_MAX_CHARS} characters`);
    return null;
  }
  let value: unknown;
  try {
    value = JSON.parse(data);
  } catch {
    console.warn(`Ignored a socket message from ${where} that is not JSON`);
    return null;
  }
  const type = typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as { type?: unknown }).type : undefined;
  if (typeof type !== 'string') {
    console.warn(`Ignored a socket message from ${where} that is not an object with a text type`);
    return null;
  }
  const schema = Object.hasOwn(EVENT_SCHEMAS, type) ? EVENT_SCHEMAS[type] : undefined;
  if (!schema) return value as ServerSocketEvent;
  const result = fit(schema, value);
  if (result.ok) return result.value as ServerSocketEvent;
  console.warn(`Ignored a ${type} socket message from ${where} that did not fit (${describeIssues(result.issues)})`);
  return null;
}
