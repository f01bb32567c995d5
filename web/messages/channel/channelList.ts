// Pure rules of a channel's message list: where history pages start, how pages and local copies
// combine, which copies lost their outbox row, and what a deleted message keeps.

import type { GifFields } from '../../foundation/localDb/sendChannelMessage';
import {
  isUnconfirmed,
  matchPendingToServer,
  type MergedMessages,
  type ReconciledPair,
} from '../../foundation/localDb/messageMerge';
import type { ChatMessage, GifItem } from '../../foundation/model';

function timeOf(message: ChatMessage): number {
  return Date.parse(message.timestamp);
}

/**
 * The time of the newest message the server has confirmed: where a forward page starts. A local
 * copy carries this machine's clock, not the server's, so starting from it could skip messages
 * the server stamped earlier.
 */
export function newestConfirmedTime(list: readonly ChatMessage[]): string | null {
  let best: ChatMessage | null = null;
  for (const message of list) {
    if (isUnconfirmed(message) || Number.isNaN(timeOf(message))) continue;
    if (best === null || timeOf(message) >= timeOf(best)) best = message;
  }
  return best?.timestamp ?? null;
}

/** The time of the oldest confirmed message: where an older page ends. */
export function oldestConfirmedTime(list: readonly ChatMessage[]): string | null {
  let best: ChatMessage | null = null;
  for (const message of list) {
    if (isUnconfirmed(message) || Number.isNaN(timeOf(message))) continue;
    if (best === null || timeOf(message) < timeOf(best)) best = message;
  }
  return best?.timestamp ?? null;
}

export function idSet(list: readonly ChatMessage[]): Set<number> {
  return new Set(list.map((m) => m.id));
}

/**
 * The page's messages whose ids the list does not hold, in page order. The list's shared index is
 * used: a list of thousands of messages is asked this at every page.
 */
export function unknownMessages(list: readonly ChatMessage[], page: readonly ChatMessage[]): ChatMessage[] {
  const known = messagesById(list);
  return page.filter((m) => !known.has(m.id));
}

/**
 * A page shown together with messages that reached the list meanwhile (pending copies, live
 * events): the page first, then the local messages it does not hold. A local copy that pairs with
 * one of the page's messages gives way to it.
 */
export function withLocalMessages(page: readonly ChatMessage[], local: readonly ChatMessage[]): MergedMessages {
  const pageIds = idSet(page);
  const outside = local.filter((m) => !pageIds.has(m.id));
  const pairs = matchPendingToServer(outside, [...page]);
  const reconciled: ReconciledPair[] = [...pairs].map(([oldId, confirmed]) => ({ oldId, confirmed }));
  return { messages: [...page, ...outside.filter((m) => !pairs.has(m.id))], reconciled };
}

export interface SettlePlan {
  messages: ChatMessage[];
  /** Orphans whose server copy is in the list already: their cached rows become the server's. */
  dropped: ReconciledPair[];
  /** Pending orphans that are now failed. */
  failed: ChatMessage[];
}

/**
 * Settles the unconfirmed copies that no outbox row and no running send account for: one the
 * list's confirmed messages pair with is dropped, a pending one becomes failed. Null when there is
 * nothing to change.
 */
export function settleOrphans(
  list: readonly ChatMessage[],
  isAccountedFor: (localId: string) => boolean,
): SettlePlan | null {
  const orphans = list.filter((m) => isUnconfirmed(m) && !isAccountedFor(String(m.id)));
  if (orphans.length === 0) return null;
  const pairs = matchPendingToServer(
    orphans,
    list.filter((m) => !isUnconfirmed(m)),
  );
  const orphanIds = idSet(orphans);
  const dropped: ReconciledPair[] = [];
  const failed: ChatMessage[] = [];
  const messages: ChatMessage[] = [];
  for (const message of list) {
    if (!orphanIds.has(message.id)) {
      messages.push(message);
      continue;
    }
    const confirmed = pairs.get(message.id);
    if (confirmed) {
      dropped.push({ oldId: message.id, confirmed });
    } else if (message.status === 'pending') {
      const copy: ChatMessage = { ...message, status: 'failed' };
      failed.push(copy);
      messages.push(copy);
    } else {
      messages.push(message);
    }
  }
  if (dropped.length === 0 && failed.length === 0) return null;
  return { messages, dropped, failed };
}

/**
 * A deleted message as the viewer may keep it: its text (and a deleted reply target's text) is
 * blanked unless the server shows deleted messages. The same object when nothing changes.
 */
export function withoutDeletedText(message: ChatMessage, showDeleted: boolean): ChatMessage {
  if (showDeleted) return message;
  const blankSelf = message.deletedAt !== undefined && message.deletedAt !== null && message.content !== '';
  const target = message.replyTo;
  const blankTarget =
    target !== undefined && target.deletedAt !== undefined && target.deletedAt !== null && (target.content ?? '') !== '';
  if (!blankSelf && !blankTarget) return message;
  return {
    ...message,
    ...(blankSelf ? { content: '' } : {}),
    ...(blankTarget ? { replyTo: { ...target, content: '' } } : {}),
  };
}

/** `withoutDeletedText` over a page; the same list when nothing changes. */
export function pageWithoutDeletedText(page: ChatMessage[], showDeleted: boolean): ChatMessage[] {
  if (showDeleted) return page;
  let changed = false;
  const next = page.map((m) => {
    const kept = withoutDeletedText(m, showDeleted);
    if (kept !== m) changed = true;
    return kept;
  });
  return changed ? next : page;
}

/** A mention of the viewer is "@" followed by the viewer's public key. */
export function mentionsViewer(content: unknown, publicKey: string): boolean {
  return typeof content === 'string' && publicKey !== '' && content.includes(`@${publicKey}`);
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function size(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** What a picked GIF is sent as: its alternative text (or "GIF") and its GIF fields. */
export function gifMessage(gif: GifItem): { content: string; gif: GifFields } {
  const altText = text(gif.altText) ?? '';
  return {
    content: altText !== '' ? altText : 'GIF',
    gif: {
      gifUrl: text(gif.gifUrl) ?? '',
      gifFullUrl: text(gif.gifFullUrl) ?? '',
      gifWidth: size(gif.gifWidth),
      gifHeight: size(gif.gifHeight),
      gifAltText: altText,
    },
  };
}

/** Every message by id; the map is made once per list and shared by all its readers. */
const indexes = new WeakMap<readonly ChatMessage[], ReadonlyMap<number, ChatMessage>>();

export function messagesById(list: readonly ChatMessage[]): ReadonlyMap<number, ChatMessage> {
  let index = indexes.get(list);
  if (!index) {
    index = new Map(list.map((m) => [m.id, m]));
    indexes.set(list, index);
  }
  return index;
}
