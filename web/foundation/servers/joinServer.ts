// The join request that makes the user a member of a server (or puts the user on its waiting
// list, or claims a server that has no owner yet), and what each dialog does with the answer.
// The request is plain: the server does not know the user yet, so there is no session token.
import { fit } from '../schemas/boundary';
import { joinAnswerSchema } from '../schemas/join';
import { signJoinRequest } from '../identity/identityCrypto';
import type { Identity } from '../model';
import { boundedAnswer, DEFAULT_ANSWER_LIMIT } from '../session/answerLimits';

export interface JoinRequest {
  publicKey: string;
  username: string;
  pfp: string | null;
  encryptionPublicKey: string;
  signature: string;
  /** ISO 8601. */
  timestamp: string;
  /** Only when claiming ownership. */
  ownerToken?: string;
}

export type JoinStatus = 'active' | 'awaiting_to_join' | 'banned' | 'denied';

/** As the server sends it; any field may be missing. */
export interface JoinResponse {
  status?: JoinStatus | string;
  /** With "banned". */
  reason?: string;
  /** The server has no owner yet. */
  requiresToken?: boolean;
  error?: string;
}

/** What a join request came back with. */
export type JoinAnswer =
  | { kind: 'response'; httpStatus: number; body: JoinResponse }
  /** An answer whose body is not JSON. */
  | { kind: 'unparsable'; httpStatus: number }
  /** No answer at all (or the request could not be signed). */
  | { kind: 'network' };

export type JoinIdentity = Pick<Identity, 'publicKey' | 'username' | 'pfp' | 'encryptionPublicKey'>;

// Texts shown in the dialogs.
export const UNREACHABLE_CHECK_ADDRESS = 'Could not reach the server. Check the address and try again.';
export const UNREACHABLE = 'Could not reach the server.';
export const JOIN_FAILED = 'Could not join server.';
export const INVALID_TOKEN = 'Invalid token.';
export const UNEXPECTED_RESPONSE = 'Unexpected response from the server. Try again later.';
export const DENIED = 'Your request to join this server was denied.';
export const REJOIN_TOO_FAST = "You're sending requests too quickly — wait a few minutes and try again.";
export const CHECK_TOO_OFTEN = "You're checking too often — wait a few minutes and try again.";
export const NOT_APPROVED_YET = "You haven't been approved yet. Try again later.";

export function bannedText(reason: string | undefined): string {
  return reason ? `You are banned from this server: ${reason}` : 'You are banned from this server.';
}

/** Signs and builds the request; the host holds the signing key and makes the signature. */
export async function buildJoinRequest(identity: JoinIdentity, ownerToken?: string): Promise<JoinRequest> {
  const timestamp = new Date().toISOString();
  const signature = await signJoinRequest(undefined, identity.publicKey, timestamp);
  const request: JoinRequest = {
    publicKey: identity.publicKey,
    username: identity.username,
    pfp: identity.pfp ?? null,
    encryptionPublicKey: identity.encryptionPublicKey,
    signature,
    timestamp,
  };
  if (ownerToken !== undefined) request.ownerToken = ownerToken;
  return request;
}

/** The answer's fields that fit; anything that is not an object reads as an empty answer. */
function asResponse(value: unknown): JoinResponse {
  const checked = fit(joinAnswerSchema, value);
  return checked.ok ? (checked.value as JoinResponse) : {};
}

/** Sends POST "<url>/join" and reads the answer; never rejects. */
export async function sendJoinRequest(serverUrl: string, identity: JoinIdentity, ownerToken?: string): Promise<JoinAnswer> {
  let response: Response;
  try {
    const request = await buildJoinRequest(identity, ownerToken);
    const answered = await fetch(`${serverUrl}/join`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(request),
    });
    response = boundedAnswer(answered, DEFAULT_ANSWER_LIMIT, `POST /join of ${serverUrl}`);
  } catch {
    return { kind: 'network' };
  }
  try {
    return { kind: 'response', httpStatus: response.status, body: asResponse(await response.json()) };
  } catch {
    return { kind: 'unparsable', httpStatus: response.status };
  }
}

function isSuccess(httpStatus: number): boolean {
  return httpStatus >= 200 && httpStatus < 300;
}

function nonEmpty(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** The texts of a refusal carried in `status`, or undefined for any other status. */
function refusalText(body: JoinResponse): string | undefined {
  if (body.status === 'banned') return bannedText(nonEmpty(body.reason));
  if (body.status === 'denied') return DENIED;
  return undefined;
}

export type AddDecision =
  | { kind: 'askOwnerToken' }
  | { kind: 'addPending' }
  | { kind: 'add' }
  | { kind: 'error'; text: string };

/** The "Add Server" step of the dialog. */
export function decideAdd(answer: JoinAnswer): AddDecision {
  if (answer.kind !== 'response') return { kind: 'error', text: UNREACHABLE_CHECK_ADDRESS };
  const { body, httpStatus } = answer;
  if (body.requiresToken) return { kind: 'askOwnerToken' };
  // A refusal must never become a saved server, whatever HTTP status came with it.
  const refusal = refusalText(body);
  if (refusal !== undefined) return { kind: 'error', text: refusal };
  if (!isSuccess(httpStatus)) return { kind: 'error', text: nonEmpty(body.error) ?? JOIN_FAILED };
  if (body.status === 'awaiting_to_join') return { kind: 'addPending' };
  if (body.status === 'active') return { kind: 'add' };
  return { kind: 'error', text: UNEXPECTED_RESPONSE };
}

export type ClaimDecision = { kind: 'addPending' } | { kind: 'add' } | { kind: 'error'; text: string };

/** The "Claim Ownership" step of the dialog. */
export function decideClaim(answer: JoinAnswer): ClaimDecision {
  if (answer.kind !== 'response') return { kind: 'error', text: UNREACHABLE };
  const { body, httpStatus } = answer;
  const refusal = refusalText(body);
  if (refusal !== undefined) return { kind: 'error', text: refusal };
  if (!isSuccess(httpStatus)) return { kind: 'error', text: nonEmpty(body.error) ?? INVALID_TOKEN };
  if (body.status === 'active') return { kind: 'add' };
  if (body.status === 'awaiting_to_join') return { kind: 'addPending' };
  return { kind: 'error', text: UNEXPECTED_RESPONSE };
}

export type RejoinDecision = { kind: 'active' } | { kind: 'pending' } | { kind: 'error'; text: string };

/** "Request to rejoin" after the user was removed from the server. */
export function decideRejoin(answer: JoinAnswer): RejoinDecision {
  if (answer.kind === 'network') return { kind: 'error', text: UNREACHABLE };
  const body = answer.kind === 'response' ? answer.body : {};
  if (answer.httpStatus === 429) return { kind: 'error', text: REJOIN_TOO_FAST };
  const refusal = refusalText(body);
  if (refusal !== undefined) return { kind: 'error', text: refusal };
  if (body.status === 'active') return { kind: 'active' };
  if (body.status === 'awaiting_to_join') return { kind: 'pending' };
  return { kind: 'error', text: UNEXPECTED_RESPONSE };
}

export type CheckDecision = { kind: 'approved' } | { kind: 'error'; text: string };

/** "Check if approved" while a join request waits. */
export function decideCheck(answer: JoinAnswer): CheckDecision {
  if (answer.kind !== 'response') return { kind: 'error', text: UNREACHABLE };
  if (answer.body.status === 'active') return { kind: 'approved' };
  if (answer.httpStatus === 429) return { kind: 'error', text: CHECK_TOO_OFTEN };
  return { kind: 'error', text: NOT_APPROVED_YET };
}
