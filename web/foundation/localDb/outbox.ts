// Posting queued channel messages. An entry leaves the outbox when its server accepts it or
// refuses it for good; anything else (no answer, a server error, "too many requests") keeps it
// for the next flush.

import { checkRecord } from '../schemas/boundary';
import { chatMessageSchema } from '../schemas/messages';
import { errorText, isDesktopHost } from '../host/hostBridge';
import { signChannelMessage } from '../identity/identityCrypto';
import { authedFetch } from '../session/apiClient';
import { useAppStore } from '../store/appStore';
import { channelKey, type Identity } from '../model';
import {
  claimInFlight,
  deferOutboxEntry,
  deleteOutboxEntry,
  isOutboxEntrySettled,
  listOutbox,
  outboxEntryNotBefore,
  patchCachedMessage,
  recordOutboxFailure,
  releaseInFlight,
  replaceCachedMessageId,
  type OutboxEntry,
} from './localDb';
import { reconcileChannelOutbox, resetOutboxReconcileForTests } from './outboxReconcile';

export class OutboxSendError extends Error {
  /** The server refused the message for good; retrying cannot help. */
  readonly permanent: boolean;
  /** When the server asked to be left alone until then (epoch milliseconds), or null. */
  readonly retryAt: number | null;

  constructor(message: string, permanent: boolean, retryAt: number | null = null) {
    super(message);
    this.name = 'OutboxSendError';
    this.permanent = permanent;
    this.retryAt = retryAt;
  }
}

/** 4xx answers mean the message itself is refused, except a timed-out request and rate limiting. */
export function isPermanentStatus(status: number): boolean {
  return status >= 400 && status <= 499 && status !== 408 && status !== 429;
}

/** The time a Retry-After value (seconds or an HTTP date) points to, or null when unreadable. */
export function parseRetryAfter(value: string | null, now: number): number | null {
  if (value === null) return null;
  const text = value.trim();
  if (text === '') return null;
  if (/^\d+$/.test(text)) return now + Number(text) * 1000;
  // Every HTTP date form names its month; bare numbers that are not whole seconds are no date.
  if (!/[a-z]/i.test(text)) return null;
  const date = Date.parse(text);
  return Number.isNaN(date) ? null : date;
}

let lastTemporaryId = 0;

/**
 * A temporary message id: the send time in milliseconds, moved on past the previous one so two
 * sends within one millisecond do not share an outbox row.
 */
export function nextTemporaryId(): number {
  lastTemporaryId = Math.max(Date.now(), lastTemporaryId + 1);
  return lastTemporaryId;
}

async function failureFrom(response: Response): Promise<OutboxSendError> {
  let detail: unknown;
  try {
    const body = (await response.json()) as unknown;
    if (body !== null && typeof body === 'object') detail = (body as Record<string, unknown>).error;
  } catch {
    // No JSON body: the status alone describes the refusal.
  }
  const message =
    typeof detail === 'string' && detail !== '' ? `HTTP ${response.status}: ${detail}` : `HTTP ${response.status}`;
  const permanent = isPermanentStatus(response.status);
  const retryAt = permanent ? null : parseRetryAfter(response.headers.get('Retry-After'), Date.now());
  return new OutboxSendError(message, permanent, retryAt);
}

/** Sends one entry; nothing on success, the failure's text otherwise. */
export async function sendOutboxEntry(identity: Identity, entry: OutboxEntry): Promise<string | undefined> {
  const key = identity.publicKey;
  const store = useAppStore.getState();
  const listKey = channelKey(entry.serverUrl, entry.channelId);
  const { payload } = entry;
  const tempId = payload.tempId;

  store.patchMessage(listKey, tempId, { status: 'pending' });
  await patchCachedMessage(key, entry.serverUrl, entry.channelId, tempId, { status: 'pending' }).catch(() => undefined);

  try {
    const signature = await signChannelMessage(identity.privateKeyBytes, payload.content, entry.channelId, payload.timestamp);
    const response = await authedFetch(entry.serverUrl, '/messages', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ ...payload, userId: identity.publicKey, senderName: identity.username, signature }),
    });
    if (!response.ok) throw await failureFrom(response);
    const confirmed = checkRecord(chatMessageSchema, await response.json(), `POST /messages of ${entry.serverUrl}`);
    if (confirmed === null) throw new Error('The server answered with something that is not the message');
    useAppStore.getState().updateMessage(listKey, tempId, confirmed);
    await replaceCachedMessageId(key, entry.serverUrl, entry.channelId, tempId, confirmed).catch(() => undefined);
    await deleteOutboxEntry(key, entry.localId);
    return undefined;
  } catch (error) {
    const message = errorText(error);
    useAppStore.getState().patchMessage(listKey, tempId, { status: 'failed' });
    await patchCachedMessage(key, entry.serverUrl, entry.channelId, tempId, { status: 'failed' }).catch(() => undefined);
    try {
      if (error instanceof OutboxSendError && error.permanent) {
        await deleteOutboxEntry(key, entry.localId);
      } else {
        await recordOutboxFailure(key, entry.localId, message);
        if (error instanceof OutboxSendError && error.retryAt !== null && !isOutboxEntrySettled(key, entry.localId)) {
          deferOutboxEntry(key, entry.localId, error.retryAt);
        }
      }
    } catch {
      // The row stays as it was; the next flush meets it again.
    }
    return message;
  }
}

const runningFlushes = new Set<string>();

/** Sends a server's queued entries, oldest first; a request while one runs is dropped. */
export async function flushOutbox(identity: Identity, serverUrl: string): Promise<void> {
  if (!isDesktopHost) return;
  const key = identity.publicKey;
  const flushKey = `${key}::${serverUrl}`;
  if (runningFlushes.has(flushKey)) return;
  runningFlushes.add(flushKey);
  try {
    const entries = await listOutbox(key, serverUrl);
    // Each channel's history is checked before its first post of this page; a channel whose
    // check could not be made keeps its entries for the next flush.
    const postable = new Map<string, boolean>();
    for (const entry of entries) {
      if (isOutboxEntrySettled(key, entry.localId)) continue;
      let channelPostable = postable.get(entry.channelId);
      if (channelPostable === undefined) {
        const waiting = entries.filter((e) => e.channelId === entry.channelId && !isOutboxEntrySettled(key, e.localId));
        channelPostable = await reconcileChannelOutbox(identity, serverUrl, entry.channelId, waiting);
        postable.set(entry.channelId, channelPostable);
      }
      if (!channelPostable || isOutboxEntrySettled(key, entry.localId)) continue;
      const notBefore = outboxEntryNotBefore(key, entry.localId);
      if (notBefore !== null && Date.now() < notBefore) continue;
      if (!claimInFlight(key, entry.localId)) continue;
      try {
        await sendOutboxEntry(identity, entry);
      } catch {
        // One entry's trouble must not hold back the ones after it.
      } finally {
        releaseInFlight(key, entry.localId);
      }
    }
  } finally {
    runningFlushes.delete(flushKey);
  }
}

/** Forgets the temporary-id clock and running flushes, as a page reload would. */
export function resetOutboxForTests(): void {
  lastTemporaryId = 0;
  runningFlushes.clear();
  resetOutboxReconcileForTests();
}
