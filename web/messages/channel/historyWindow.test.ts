import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../../foundation/model';
import { trimmedHistory } from './historyWindow';

function list(count: number, unconfirmed: Record<number, 'pending' | 'failed'> = {}): ChatMessage[] {
  return Array.from({ length: count }, (_, index) => ({
    id: index + 1,
    content: `message ${index + 1}`,
    roomId: 'c1',
    senderId: 'K-ann',
    senderName: 'ann',
    timestamp: new Date(Date.UTC(2026, 0, 1) + index * 60_000).toISOString(),
    ...(unconfirmed[index + 1] ? { status: unconfirmed[index + 1] } : {}),
  }));
}

const ids = (messages: ChatMessage[] | null) => (messages === null ? null : [messages[0]!.id, messages.at(-1)!.id, messages.length]);

describe('trimmedHistory', () => {
  it.each([
    ['a list within the trim point', 300, {}, null],
    ['a short list', 12, {}, null],
    ['one message past the trim point', 301, {}, [102, 301, 200]],
    ['ten thousand messages', 10_000, {}, [9_801, 10_000, 200]],
    // Copies waiting for their server stay, and so does everything after them.
    ['a pending copy inside the window', 1_000, { 950: 'pending' }, [801, 1_000, 200]],
    ['a failed copy older than the window', 1_000, { 500: 'failed' }, [500, 1_000, 501]],
    ['a failed copy first', 1_000, { 1: 'failed' }, null],
  ] as const)('%s', (_case, count, unconfirmed, expected) => {
    const messages = list(count, unconfirmed);
    const kept = trimmedHistory(messages);
    expect(ids(kept)).toEqual(expected);
    // The kept messages are the newest ones, in their order, the same records.
    if (kept) expect(kept).toEqual(messages.slice(messages.length - kept.length));
  });
});
