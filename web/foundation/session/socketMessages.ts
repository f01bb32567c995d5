// Every message that travels over a chat server's socket: one JSON object whose `type` names it.

import type { Channel, ChannelGroup, ChatMessage, DirectMessage, PresenceStatus, Role } from '../model';

/** The heartbeat exactly as it is written to the socket. */
export const HEARTBEAT = '{"type":"HEARTBEAT"}';

// Client to server.

export interface HeartbeatMessage {
  type: 'HEARTBEAT';
}

export interface TypingSendMessage {
  type: 'TYPING';
  username: string;
  channelId: string;
}

export interface SetStatusMessage {
  type: 'SET_STATUS';
  status: 'online' | 'do_not_disturb';
}

export type ClientSocketMessage = HeartbeatMessage | TypingSendMessage | SetStatusMessage;

// Server to client.

export interface HeartbeatAckEvent {
  type: 'HEARTBEAT_ACK';
}

/**
 * A channel message as the server pushes it. The message's own type travels as `messageType`
 * because `type` names the event; absent means "text".
 */
export interface NewMessageEvent extends Omit<ChatMessage, 'type' | 'roomId' | 'status'> {
  type: 'NEW_MESSAGE';
  channelId: string;
  roomId?: string;
  /** The sender's temporary id of the message. */
  tempId?: string | number;
  messageType?: ChatMessage['type'];
  mentionedPublicKeys?: string[];
}

export interface ReactionUpdatedEvent {
  type: 'REACTION_UPDATED';
  channelId: string;
  messageId: number;
  emoji: string;
  userPublicKey: string;
  /** "add" adds the user to the reaction; any other value removes the user. */
  action: string;
}

export interface MessageDeletedEvent {
  type: 'MESSAGE_DELETED';
  channelId: string;
  id: number;
}

export interface MessageEditedEvent {
  type: 'MESSAGE_EDITED';
  channelId: string;
  id: number;
  content: string;
  editedAt: string;
}

export interface TypingEvent {
  type: 'TYPING';
  channelId: string;
  username: string;
}

/** A direct message as the relay delivers it: `content` is still the encrypted envelope. */
export interface DirectMessageEvent extends DirectMessage {
  type: 'DIRECT_MESSAGE';
}

export interface FriendRequestReceivedEvent {
  type: 'FRIEND_REQUEST_RECEIVED';
  id: string;
  requesterId: string;
  requesterUsername: string;
  requesterPfp: string | null;
  createdAt: string;
}

export interface FriendRequestAcceptedEvent {
  type: 'FRIEND_REQUEST_ACCEPTED';
  recipientId: string;
  recipientUsername: string;
  recipientPfp: string | null;
  recipientEncryptionPublicKey?: string | null;
  since: string;
}

export interface FriendRemovedEvent {
  type: 'FRIEND_REMOVED';
  publicKey: string;
}

export interface ChannelEvent {
  type: 'CHANNEL_CREATED' | 'CHANNEL_RESTORED';
  channel: Channel;
}

export interface ChannelUpdatedEvent {
  type: 'CHANNEL_UPDATED';
  /** Only the changed fields besides `id`. */
  channel: Partial<Channel> & { id: string };
}

export interface ChannelRemovedEvent {
  type: 'CHANNEL_DELETED' | 'CHANNEL_PURGED';
  channelId: string;
}

export interface ChannelGroupEvent {
  type: 'CHANNEL_GROUP_CREATED' | 'CHANNEL_GROUP_RESTORED';
  group: ChannelGroup;
}

export interface ChannelGroupUpdatedEvent {
  type: 'CHANNEL_GROUP_UPDATED';
  /** Only the changed fields besides `id`. */
  group: Partial<ChannelGroup> & { id: string };
}

export interface ChannelGroupRemovedEvent {
  type: 'CHANNEL_GROUP_DELETED' | 'CHANNEL_GROUP_PURGED';
  groupId: string;
}

export interface ChannelArrangementUpdatedEvent {
  type: 'CHANNEL_ARRANGEMENT_UPDATED';
  groups: (Partial<ChannelGroup> & { id: string })[];
  channels: (Partial<Channel> & { id: string })[];
}

export interface VoiceStateEvent {
  type: 'VOICE_STATE';
  channelId: string;
  /** Room identities. */
  participants: string[];
  /** Absent counts as empty. */
  mutedIdentities?: string[];
  /** Absent counts as empty. */
  deafenedIdentities?: string[];
}

export interface ProfileUpdatedEvent {
  type: 'PROFILE_UPDATED';
  publicKey: string;
  nickname?: string | null;
}

export interface MemberRolesUpdatedEvent {
  type: 'MEMBER_ROLES_UPDATED';
  publicKey: string;
  customRoles: { id: string; name: string; color: string }[];
}

export interface RolesUpdatedEvent {
  type: 'ROLES_UPDATED';
  roles: Role[];
}

export interface RemovedFromServerEvent {
  type: 'KICKED' | 'BANNED';
}

export interface MemberJoinedEvent {
  type: 'MEMBER_JOINED';
  member: {
    publicKey: string;
    username: string;
    pfp: string | null;
    role: string;
    joinedAt: string | number | null;
  };
}

export interface PresenceSnapshotEvent {
  type: 'PRESENCE_SNAPSHOT';
  /** Public key to status. */
  presences: Record<string, PresenceStatus>;
}

export interface StatusChangedEvent {
  type: 'STATUS_CHANGED';
  publicKey: string;
  status: PresenceStatus;
}

export interface EmojisUpdatedEvent {
  type: 'EMOJIS_UPDATED';
}

/**
 * Messages delivered to subscribers. The heartbeat acknowledgement never reaches them; a type
 * this catalogue does not know is delivered too, and every subscriber ignores it.
 */
export type ServerSocketMessage =
  | NewMessageEvent
  | ReactionUpdatedEvent
  | MessageDeletedEvent
  | MessageEditedEvent
  | TypingEvent
  | DirectMessageEvent
  | FriendRequestReceivedEvent
  | FriendRequestAcceptedEvent
  | FriendRemovedEvent
  | ChannelEvent
  | ChannelUpdatedEvent
  | ChannelRemovedEvent
  | ChannelGroupEvent
  | ChannelGroupUpdatedEvent
  | ChannelGroupRemovedEvent
  | ChannelArrangementUpdatedEvent
  | VoiceStateEvent
  | ProfileUpdatedEvent
  | MemberRolesUpdatedEvent
  | RolesUpdatedEvent
  | RemovedFromServerEvent
  | MemberJoinedEvent
  | PresenceSnapshotEvent
  | StatusChangedEvent
  | EmojisUpdatedEvent;

/** Everything the server may send, the acknowledgement included. */
export type ServerSocketEvent = HeartbeatAckEvent | ServerSocketMessage;
