// Thin wrappers of the friend, relay direct-message and push requests. Keys and ids come from
// peers and servers, so every one that lands in a path or query is escaped.

import type { DirectMessage } from '../model';
import { checkRecord, keepFitting } from '../schemas/boundary';
import { directMessageSchema, dmReadStateSchema } from '../schemas/directMessages';
import {
  acceptedFriendRequestSchema,
  blockedUserSchema,
  friendAnswerSchema,
  friendRequestsSchema,
  sentFriendRequestSchema,
} from '../schemas/friends';
import { path, query } from '../urlPath';
import { authedFetch } from './apiClient';

/** The body of a relayed direct message. */
export interface RelayDmRequest {
  /** The user's public key. */
  senderId: string;
  /** The friend's public key. */
  recipientId: string;
  /** Signature of the "dm:" text. */
  signature: string;
  /** ISO 8601, the same text that was signed. */
  timestamp: string;
  /** The encrypted envelope. */
  content: string;
}

export interface SentFriendRequest {
  id: string;
  recipientId: string;
  createdAt: string;
  [field: string]: unknown;
}

export interface IncomingFriendRequestAnswer {
  id: string;
  requesterId: string;
  requesterUsername: string;
  requesterPfp: string | null;
  requesterEncryptionPublicKey?: string | null;
  createdAt: string;
}

export interface OutgoingFriendRequestAnswer {
  id: string;
  recipientId: string;
  recipientUsername: string;
  recipientPfp: string | null;
  recipientEncryptionPublicKey?: string | null;
  createdAt: string;
}

export interface FriendRequestsAnswer {
  incoming: IncomingFriendRequestAnswer[];
  outgoing: OutgoingFriendRequestAnswer[];
}

export interface AcceptedFriendRequest {
  requesterUsername: string;
  requesterPfp: string | null;
  requesterEncryptionPublicKey?: string | null;
  since: string;
}

export interface FriendAnswer {
  publicKey: string;
  username: string;
  pfp: string | null;
  encryptionPublicKey?: string | null;
  since: string;
}

export interface BlockedUserAnswer {
  publicKey: string;
  [field: string]: unknown;
}

export interface DmHistoryOptions {
  before?: string;
  since?: string;
}

export type DmReadState = Record<string, { unreadCount: number }>;

/**
 * Fails with the server's `error` text when its body carries one, else with the fixed text.
 * A body that is not JSON fails with the parser's error.
 */
async function failWithServerText(response: Response, fallback: string): Promise<never> {
  const body: unknown = await response.json();
  const error = typeof body === 'object' && body !== null ? (body as { error?: unknown }).error : undefined;
  throw new Error(typeof error === 'string' && error !== '' ? error : fallback);
}

function post(serverUrl: string, requestPath: string, body?: unknown): Promise<Response> {
  return authedFetch(serverUrl, requestPath, {
    method: 'POST',
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });
}

function get(serverUrl: string, requestPath: string): Promise<Response> {
  return authedFetch(serverUrl, requestPath, { method: 'GET' });
}

/** An answer that does not fit fails like a refusal, with the same text. */
function fitting<T>(checked: T | null, failure: string): T {
  if (checked === null) throw new Error(failure);
  return checked;
}

export async function sendFriendRequest(serverUrl: string, recipientPublicKey: string): Promise<SentFriendRequest> {
  const response = await post(serverUrl, '/friends/request', { recipientPublicKey });
  if (!response.ok) return failWithServerText(response, 'Request failed');
  const where = `POST /friends/request of ${serverUrl}`;
  return fitting(checkRecord(sentFriendRequestSchema, await response.json(), where), 'Request failed') as SentFriendRequest;
}

export async function fetchFriendRequests(serverUrl: string): Promise<FriendRequestsAnswer> {
  const response = await get(serverUrl, '/friends/requests');
  if (!response.ok) throw new Error('Failed to fetch friend requests');
  const where = `GET /friends/requests of ${serverUrl}`;
  return fitting(checkRecord(friendRequestsSchema, await response.json(), where), 'Failed to fetch friend requests') as FriendRequestsAnswer;
}

export async function acceptFriendRequest(serverUrl: string, id: string): Promise<AcceptedFriendRequest> {
  const response = await post(serverUrl, path`/friends/requests/${id}/accept`);
  if (!response.ok) return failWithServerText(response, 'Accept failed');
  const where = `POST /friends/requests/…/accept of ${serverUrl}`;
  return fitting(checkRecord(acceptedFriendRequestSchema, await response.json(), where), 'Accept failed') as AcceptedFriendRequest;
}

export async function rejectFriendRequest(serverUrl: string, id: string): Promise<void> {
  const response = await post(serverUrl, path`/friends/requests/${id}/reject`);
  if (!response.ok) await failWithServerText(response, 'Reject failed');
}

export async function fetchFriends(serverUrl: string): Promise<FriendAnswer[]> {
  const response = await get(serverUrl, '/friends');
  if (!response.ok) throw new Error('Failed to fetch friends');
  const where = `GET /friends of ${serverUrl}`;
  return fitting(keepFitting(friendAnswerSchema, await response.json(), where), 'Failed to fetch friends') as FriendAnswer[];
}

export async function unfriendUser(serverUrl: string, publicKey: string): Promise<void> {
  const response = await post(serverUrl, path`/friends/unfriend/${publicKey}`);
  if (!response.ok) await failWithServerText(response, 'Unfriend failed');
}

export async function blockUser(serverUrl: string, publicKey: string): Promise<void> {
  const response = await post(serverUrl, path`/friends/block/${publicKey}`);
  if (!response.ok) await failWithServerText(response, 'Block failed');
}

export async function unblockUser(serverUrl: string, publicKey: string): Promise<void> {
  const response = await post(serverUrl, path`/friends/unblock/${publicKey}`);
  if (!response.ok) await failWithServerText(response, 'Unblock failed');
}

export async function fetchBlockedUsers(serverUrl: string): Promise<BlockedUserAnswer[]> {
  const response = await get(serverUrl, '/friends/blocked');
  if (!response.ok) throw new Error('Failed to fetch blocked users');
  const where = `GET /friends/blocked of ${serverUrl}`;
  return fitting(keepFitting(blockedUserSchema, await response.json(), where), 'Failed to fetch blocked users') as BlockedUserAnswer[];
}

export async function sendRelayDm(serverUrl: string, request: RelayDmRequest): Promise<DirectMessage> {
  const response = await post(serverUrl, '/relay/dm', request);
  if (!response.ok) return failWithServerText(response, 'Send failed');
  return fitting(checkRecord(directMessageSchema, await response.json(), `POST /relay/dm of ${serverUrl}`), 'Send failed');
}

export async function fetchDmHistory(
  serverUrl: string,
  me: string,
  withKey: string,
  options: DmHistoryOptions = {},
): Promise<DirectMessage[]> {
  const search = query({ me, with: withKey, before: options.before, since: options.since });
  const response = await get(serverUrl, `/relay/dm-history${search}`);
  if (!response.ok) throw new Error('Failed to fetch DM history');
  const where = `GET /relay/dm-history of ${serverUrl}`;
  return fitting(keepFitting(directMessageSchema, await response.json(), where), 'Failed to fetch DM history');
}

export async function fetchDmReadState(serverUrl: string): Promise<DmReadState> {
  const response = await get(serverUrl, '/me/dm-read-state');
  if (!response.ok) throw new Error('Failed to fetch DM read state');
  const where = `GET /me/dm-read-state of ${serverUrl}`;
  return fitting(checkRecord(dmReadStateSchema, await response.json(), where), 'Failed to fetch DM read state') as DmReadState;
}

export async function markDmConversationRead(serverUrl: string, publicKey: string): Promise<void> {
  const response = await post(serverUrl, path`/relay/dm/${publicKey}/read`);
  if (!response.ok) throw new Error('Failed to mark DM conversation read');
}

export async function registerPush(
  serverUrl: string,
  endpoint: string,
  p256dh: string,
  auth: string,
): Promise<void> {
  const response = await post(serverUrl, '/push/register', { endpoint, serverUrl, p256dh, auth });
  if (!response.ok) await failWithServerText(response, 'Register failed');
}

export async function unregisterPush(serverUrl: string, endpoint: string): Promise<void> {
  const response = await post(serverUrl, '/push/unregister', { endpoint });
  if (!response.ok) await failWithServerText(response, 'Unregister failed');
}
