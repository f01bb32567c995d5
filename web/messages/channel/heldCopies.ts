// Local copies of the viewer's own messages that a list showing the past cannot show: those sent
// while the list showed the past, and those a jump moved out of view. They come back when the list
// returns to the present, so a message the server refused is never lost from sight.

import type { ChatMessage } from '../../foundation/model';

/** Channel key -> id -> copy. */
const held = new Map<string, Map<number, ChatMessage>>();

export function holdCopies(key: string, copies: readonly ChatMessage[]): void {
  if (copies.length === 0) return;
  let channel = held.get(key);
  if (!channel) held.set(key, (channel = new Map()));
  for (const copy of copies) channel.set(copy.id, copy);
}

/** After a send attempt: an accepted copy is forgotten, a refused one kept as failed. */
export function settleHeldCopy(key: string, id: number, failed: boolean): void {
  const channel = held.get(key);
  const copy = channel?.get(id);
  if (!channel || !copy) return;
  if (failed) channel.set(id, { ...copy, status: 'failed' });
  else dropHeldCopy(key, id);
}

export function dropHeldCopy(key: string, id: number): void {
  const channel = held.get(key);
  if (!channel) return;
  channel.delete(id);
  if (channel.size === 0) held.delete(key);
}

/** The channel's held copies, oldest first; they are no longer held. */
export function takeHeldCopies(key: string): ChatMessage[] {
  const channel = held.get(key);
  if (!channel) return [];
  held.delete(key);
  return [...channel.values()].sort((a, b) => a.id - b.id);
}

export function resetHeldCopiesForTests(): void {
  held.clear();
}
