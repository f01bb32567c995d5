// Channel messages: posting (POST /messages), reading history (GET /chat-history), and editing,
// deleting and reacting to posted messages.
//
// A post is checked strictly: `userId` must be the caller's key, the signature must cover exactly
// "<roomId>:<timestamp>:<content>" with the timestamp as posted, and the sender must be a member
// allowed to write in that text channel. The server does no duplicate detection: a message posted
// twice is stored (and announced) twice, so that tests can see in the message log of the control
// port when a client sent something twice.
//
// History pages are ordered by timestamp, then id. "since" and "before" compare times strictly
// (a message whose time equals the cursor is left out) unless the `chatHistoryInclusive` setting
// is on; "around" gives `chatHistoryAroundSize` messages on each side of the named one.

import { setTimeout as sleep } from 'node:timers/promises';

import {
  HttpError,
  isObject,
  objectBody,
  ok,
  requireString,
  type JsonObject,
  type Reply,
  type RequestContext,
  type Router,
} from './router.ts';
import { isIsoTimestamp, verifyChannelMessage } from './signatures.ts';
import type { GifFields, ServerState, StoredMessage } from './state.ts';

const MAX_SENDER_NAME = 64;

// A signing key after "@": 43 characters of the URL-safe Base64 alphabet, not inside a longer run.
const MENTION = /@([A-Za-z0-9_-]{43})(?![A-Za-z0-9_-])/g;

/** The keys mentioned in a text ("@" + 43-character key), each once, in order of appearance. */
export function mentionedPublicKeys(content: string): string[] {
  const keys: string[] = [];
  for (const match of content.matchAll(MENTION)) if (!keys.includes(match[1]!)) keys.push(match[1]!);
  return keys;
}

/** Orders messages by time, then by id (the order of every history answer). */
export function byTime(a: StoredMessage, b: StoredMessage): number {
  return Date.parse(a.timestamp) - Date.parse(b.timestamp) || a.id - b.id;
}

/** A stored message as the client reads it (POST answer, history rows, NEW_MESSAGE fields). */
export function messageView(state: ServerState, message: StoredMessage): JsonObject {
  const view: JsonObject = {
    id: message.id,
    content: message.content,
    roomId: message.roomId,
    senderId: message.senderId,
    senderName: message.senderName,
    timestamp: message.timestamp,
    type: message.type,
  };
  if (message.gif) Object.assign(view, message.gif);
  if (message.replyToId !== null) {
    view.replyToId = message.replyToId;
    const target = state.messagesById.get(message.replyToId);
    if (target && target.roomId === message.roomId) {
      view.replyTo = {
        id: target.id,
        senderId: target.senderId,
        content: target.content,
        type: target.type,
        ...(target.deletedAt ? { deletedAt: target.deletedAt } : {}),
      };
    }
  }
  if (message.editedAt) view.editedAt = message.editedAt;
  if (message.deletedAt) view.deletedAt = message.deletedAt;
  view.reactions = message.reactions.map((r) => ({ emoji: r.emoji, count: r.count, users: [...r.users] }));
  return view;
}

/**
 * The type and GIF fields of a message body: "text" (type absent, null or "text"; GIF fields are
 * ignored) or "gif" with all five GIF fields. `label` prefixes the field names in errors.
 */
export function messageKind(body: JsonObject, label = ''): { type: 'text' | 'gif'; gif: GifFields | null } {
  const type = body.type;
  if (type === undefined || type === null || type === 'text') return { type: 'text', gif: null };
  if (type !== 'gif') throw new HttpError(400, `${label}type must be "text" or "gif"`);
  const url = (field: string): string => {
    const value = body[field];
    if (typeof value !== 'string' || value === '') throw new HttpError(400, `${label}${field} is required for a GIF`);
    return value;
  };
  const size = (field: string): number => {
    const value = body[field];
    if (typeof value !== 'number' || !Number.isFinite(value) || value < 0)
      throw new HttpError(400, `${label}${field} must be a number ≥ 0`);
    return value;
  };
  const altText = body.gifAltText ?? '';
  if (typeof altText !== 'string') throw new HttpError(400, `${label}gifAltText must be a string`);
  return {
    type: 'gif',
    gif: {
      gifUrl: url('gifUrl'),
      gifFullUrl: url('gifFullUrl'),
      gifWidth: size('gifWidth'),
      gifHeight: size('gifHeight'),
      gifAltText: altText,
    },
  };
}

/** A message id given as a number (or null / absent). */
export function optionalMessageId(value: unknown, field: string): number | null {
  if (value === undefined || value === null) return null;
  if (!Number.isSafeInteger(value)) throw new HttpError(400, `${field} must be a message id (an integer)`);
  return value as number;
}

function textChannel(state: ServerState, channelId: string) {
  const channel = state.channels.find((c) => c.id === channelId);
  if (!channel) throw new HttpError(404, 'Channel not found');
  if (channel.type !== 'text') throw new HttpError(400, 'This is not a text channel');
  return channel;
}

function timeParam(query: URLSearchParams, name: string): number | null {
  const value = query.get(name);
  if (value === null) return null;
  const ms = Date.parse(value);
  if (value === '' || !Number.isFinite(ms)) throw new HttpError(400, `${name} must be an ISO 8601 time`);
  return ms;
}

export function registerMessageRoutes(router: Router): void {
  router.add('POST', '/messages', async (rc): Promise<Reply> => {
    const server = rc.server;
    const { state, clock } = server;
    const body = objectBody(rc);

    const roomId = requireString(body, 'roomId');
    const content = requireString(body, 'content');
    const timestamp = body.timestamp;
    if (!isIsoTimestamp(timestamp))
      throw new HttpError(400, 'timestamp must be an ISO 8601 time with milliseconds and "Z"');
    const userId = requireString(body, 'userId');
    const signature = requireString(body, 'signature');
    if (userId !== rc.caller) throw new HttpError(403, 'userId does not match your session');
    if (content.length > state.settings.maxMessageChars) throw new HttpError(413, 'Message is too long');
    const tempId = body.tempId ?? null;
    if (tempId !== null && (typeof tempId !== 'number' || !Number.isFinite(tempId)))
      throw new HttpError(400, 'tempId must be a number');
    const replyToId = optionalMessageId(body.replyToId, 'replyToId');
    const { type, gif } = messageKind(body);
    let senderName = body.senderName ?? null;
    if (senderName !== null && typeof senderName !== 'string') throw new HttpError(400, 'senderName must be a string');
    if (typeof senderName === 'string' && senderName.length > MAX_SENDER_NAME)
      throw new HttpError(400, 'senderName is too long');
    if (!senderName) senderName = state.users.get(userId)?.username ?? '';

    if (!verifyChannelMessage(userId, roomId, timestamp, content, signature))
      throw new HttpError(400, 'Invalid signature');
    textChannel(state, roomId);
    if (!state.members.has(userId)) throw new HttpError(403, 'You are not a member of this server');
    if (!state.maySendMessages(userId, clock.nowMs()))
      throw new HttpError(403, 'You are not allowed to send messages right now');

    const message = state.addMessage({
      id: state.nextId('message'),
      roomId,
      senderId: userId,
      senderName: senderName as string,
      content,
      timestamp: state.settings.messageTimestamps === 'server' ? clock.iso() : timestamp,
      type,
      gif,
      replyToId,
      reactions: [],
      deletedAt: null,
      editedAt: null,
      tempId: tempId as number | null,
      signature,
    });
    state.messageLog.push({
      id: message.id,
      roomId,
      senderId: userId,
      content,
      tempId: message.tempId,
      timestamp: message.timestamp,
    });

    const view = messageView(state, message);
    const event = {
      ...view,
      type: 'NEW_MESSAGE',
      channelId: roomId,
      tempId: message.tempId,
      messageType: message.type,
      mentionedPublicKeys: mentionedPublicKeys(content),
    };
    // The sockets are looked up when the event goes out: a member who connects during the gap hears it.
    const announce = () => void server.sockets.broadcastToMembers(event);
    const { echoBeforeAnswer, echoGapMs } = state.settings;
    if (echoBeforeAnswer) {
      announce();
      if (echoGapMs > 0) await sleep(echoGapMs);
      return ok(view);
    }
    return {
      status: 200,
      body: view,
      after: async () => {
        if (echoGapMs > 0) await sleep(echoGapMs);
        announce();
      },
    };
  });

  router.add('GET', '/chat-history', (rc) => {
    const { state } = rc.server;
    const channelId = rc.query.get('channel');
    if (!channelId) throw new HttpError(400, 'channel is required');
    textChannel(state, channelId);
    if (!state.members.has(rc.caller)) throw new HttpError(403, 'You are not a member of this server');

    const since = timeParam(rc.query, 'since');
    const before = timeParam(rc.query, 'before');
    const aroundText = rc.query.get('around');
    const around = aroundText === null ? null : Number(aroundText);
    if (around !== null && (aroundText === '' || !Number.isSafeInteger(around)))
      throw new HttpError(400, 'around must be a message id');
    if ([since, before, around].filter((v) => v !== null).length > 1)
      throw new HttpError(400, 'give at most one of since, before and around');

    const { chatHistoryPageSize: size, chatHistoryAroundSize: side, chatHistoryInclusive: inclusive } = state.settings;
    const channel = state.messages.filter((m) => m.roomId === channelId).sort(byTime);
    let page: StoredMessage[];
    if (since !== null) {
      // Forward from the cursor: the oldest messages after it.
      page = channel.filter((m) => (inclusive ? Date.parse(m.timestamp) >= since : Date.parse(m.timestamp) > since)).slice(0, size);
    } else if (before !== null) {
      const older = channel.filter((m) => (inclusive ? Date.parse(m.timestamp) <= before : Date.parse(m.timestamp) < before));
      page = older.slice(Math.max(0, older.length - size));
    } else if (around !== null) {
      const index = channel.findIndex((m) => m.id === around);
      if (index < 0) throw new HttpError(404, 'Message not found in this channel');
      page = channel.slice(Math.max(0, index - side), index + side + 1);
    } else {
      page = channel.slice(Math.max(0, channel.length - size));
    }
    return ok(page.map((m) => messageView(state, m)));
  });

  registerMessageActionRoutes(router);
}

/** Reads a seeded message's reactions: [{emoji, users}] (count follows from the users). */
export function seededReactions(value: unknown, where: string): StoredMessage['reactions'] {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value)) throw new HttpError(400, `seed ${where}: must be a list`);
  return value.map((r, i) => {
    if (!isObject(r) || typeof r.emoji !== 'string' || !Array.isArray(r.users) || !r.users.every((u) => typeof u === 'string'))
      throw new HttpError(400, `seed ${where}[${i}]: must be {emoji, users: [keys]}`);
    const users = [...new Set(r.users as string[])];
    return { emoji: r.emoji, count: users.length, users };
  });
}

// --- edits, deletions and reactions -------------------------------------------------------------
//
// Only the sender edits; the sender or a holder of "delete_any_message" deletes. A deleted message
// can be neither edited nor reacted to, and is not deleted twice (404). A reaction request adds the
// caller's reaction or takes it back. Each change goes to every member's socket after the answer.
// An edit history entry is the text an edit replaced, with the time that text was written (the
// message's own time for the first version).

/** A version of a message that an edit replaced. */
export interface MessageEdit {
  editedAt: string;
  content: string;
}

/** Per server state (a reset starts a new one): message id -> replaced versions, oldest first. */
const editHistories = new WeakMap<ServerState, Map<number, MessageEdit[]>>();

export function editsOf(state: ServerState): Map<number, MessageEdit[]> {
  let edits = editHistories.get(state);
  if (!edits) editHistories.set(state, (edits = new Map()));
  return edits;
}

const MAX_EMOJI_CHARS = 64;

function messageOf(rc: RequestContext): StoredMessage {
  const { state } = rc.server;
  if (!state.members.has(rc.caller)) throw new HttpError(403, 'You are not a member of this server');
  const id = Number(rc.params.id);
  const message = Number.isSafeInteger(id) ? state.messagesById.get(id) : undefined;
  if (!message) throw new HttpError(404, 'Message not found');
  return message;
}

function live(message: StoredMessage): StoredMessage {
  if (message.deletedAt) throw new HttpError(404, 'Message not found');
  return message;
}

function announce(rc: RequestContext, event: Record<string, unknown>): Reply['after'] {
  return () => void rc.server.sockets.broadcastToMembers(event);
}

/** Edits, deletions and reactions of posted messages. */
function registerMessageActionRoutes(router: Router): void {
  router.add('PATCH', '/messages/:id', (rc): Reply => {
    const { state, clock } = rc.server;
    const message = live(messageOf(rc));
    if (message.senderId !== rc.caller) throw new HttpError(403, 'You can only edit your own messages');
    const content = requireString(objectBody(rc), 'content');
    if (content.length > state.settings.maxMessageChars) throw new HttpError(413, 'Message is too long');

    const edits = editsOf(state);
    edits.set(message.id, [...(edits.get(message.id) ?? []), { editedAt: message.editedAt ?? message.timestamp, content: message.content }]);
    message.content = content;
    message.editedAt = clock.iso();
    return {
      ...ok(messageView(state, message)),
      after: announce(rc, {
        type: 'MESSAGE_EDITED',
        channelId: message.roomId,
        id: message.id,
        content,
        editedAt: message.editedAt,
      }),
    };
  });

  router.add('DELETE', '/messages/:id', (rc): Reply => {
    const { state, clock } = rc.server;
    const message = live(messageOf(rc));
    if (message.senderId !== rc.caller && !state.permissionsOf(rc.caller).includes('delete_any_message'))
      throw new HttpError(403, 'You can only delete your own messages');
    message.deletedAt = clock.iso();
    return { ...ok(), after: announce(rc, { type: 'MESSAGE_DELETED', channelId: message.roomId, id: message.id }) };
  });

  router.add('GET', '/messages/:id/edits', (rc) => {
    const message = messageOf(rc);
    return ok({ edits: editsOf(rc.server.state).get(message.id) ?? [] });
  });

  router.add('POST', '/messages/:id/react', (rc): Reply => {
    const message = live(messageOf(rc));
    const emoji = requireString(objectBody(rc), 'emoji', { maxLength: MAX_EMOJI_CHARS });
    const index = message.reactions.findIndex((r) => r.emoji === emoji);
    const reaction = index >= 0 ? message.reactions[index]! : undefined;
    let action: 'add' | 'remove';
    if (reaction?.users.includes(rc.caller)) {
      action = 'remove';
      reaction.users = reaction.users.filter((u) => u !== rc.caller);
      reaction.count = reaction.users.length;
      if (reaction.count === 0) message.reactions.splice(index, 1);
    } else {
      action = 'add';
      if (reaction) {
        reaction.users.push(rc.caller);
        reaction.count = reaction.users.length;
      } else {
        message.reactions.push({ emoji, count: 1, users: [rc.caller] });
      }
    }
    return {
      ...ok({ action, reactions: messageView(rc.server.state, message).reactions }),
      after: announce(rc, {
        type: 'REACTION_UPDATED',
        channelId: message.roomId,
        messageId: message.id,
        emoji,
        userPublicKey: rc.caller,
        action,
      }),
    };
  });
}
