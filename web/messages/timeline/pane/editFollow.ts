// Which message an open inline editor belongs to once the list has changed: a copy still on its
// way is replaced by the server's message, under another id.

import { matchPendingToServer } from '../../../foundation/localDb/messageMerge';
import type { ChatMessage } from '../../../foundation/model';
import { isConfirmedMessage } from '../../channel/messageStatus';

/**
 * The id the editor of `editingId` edits in `next`: for a copy that gave way, the id of the new
 * server message that confirms it; otherwise `editingId` as it was.
 */
export function editedMessageAfter(previous: readonly ChatMessage[], next: readonly ChatMessage[], editingId: number): number {
  if (next.some((message) => message.id === editingId)) return editingId;
  const copy = previous.find((message) => message.id === editingId);
  if (!copy || isConfirmedMessage(copy)) return editingId;
  const known = new Set(previous.map((message) => message.id));
  const arrived = next.filter((message) => !known.has(message.id) && isConfirmedMessage(message));
  return matchPendingToServer([copy], arrived).get(copy.id)?.id ?? editingId;
}
