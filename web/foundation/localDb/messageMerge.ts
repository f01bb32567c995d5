// Pairs the client's unconfirmed local copies with the messages the server returns. The server
// knows nothing of our temporary ids in its history, so a copy is recognised by what it says, who
// said it and roughly when.

import type { ChatMessage } from '../model';

/** A server message may carry a time up to this much before the local copy's (clock skew). */
export const PAIRING_WINDOW_MS = 60_000;

export interface ReconciledPair {
  oldId: number;
  confirmed: ChatMessage;
}

export interface MergedMessages {
  messages: ChatMessage[];
  reconciled: ReconciledPair[];
}

export function isUnconfirmed(message: ChatMessage): boolean {
  return message.status === 'pending' || message.status === 'failed';
}

function sameMessage(local: ChatMessage, server: ChatMessage): boolean {
  if (local.senderId !== server.senderId) return false;
  const type = local.type ?? 'text';
  if (type !== (server.type ?? 'text')) return false;
  if (local.content.trim() !== server.content.trim()) return false;
  if (type === 'gif' && local.gifUrl !== server.gifUrl) return false;
  const localTime = Date.parse(local.timestamp);
  const serverTime = Date.parse(server.timestamp);
  if (Number.isNaN(localTime) || Number.isNaN(serverTime)) return true;
  return serverTime >= localTime - PAIRING_WINDOW_MS;
}

/** Local id to the server message that confirms it; each server message confirms at most one copy. */
export function matchPendingToServer(local: ChatMessage[], server: ChatMessage[]): Map<number, ChatMessage> {
  const pairs = new Map<number, ChatMessage>();
  const taken = new Set<number>();
  for (const copy of local) {
    if (!isUnconfirmed(copy)) continue;
    const index = server.findIndex((candidate, i) => !taken.has(i) && sameMessage(copy, candidate));
    if (index < 0) continue;
    taken.add(index);
    pairs.set(copy.id, server[index]!);
  }
  return pairs;
}

/** Adds the server's messages to the local list, letting each paired copy give way to its server message. */
export function mergeServerMessages(local: ChatMessage[], server: ChatMessage[]): MergedMessages {
  const localIds = new Set(local.map((m) => m.id));
  const fresh = server.filter((m) => !localIds.has(m.id));
  const pairs = matchPendingToServer(local, fresh);
  const used = new Set<ChatMessage>();
  const reconciled: ReconciledPair[] = [];
  const messages = local.map((m) => {
    const confirmed = isUnconfirmed(m) ? pairs.get(m.id) : undefined;
    if (!confirmed || used.has(confirmed)) return m;
    used.add(confirmed);
    reconciled.push({ oldId: m.id, confirmed });
    return confirmed;
  });
  for (const m of fresh) if (!used.has(m)) messages.push(m);
  return { messages, reconciled };
}
