// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { ChatMessage, GifItem } from '../../foundation/model';
import {
  gifMessage,
  mentionsViewer,
  messagesById,
  newestConfirmedTime,
  oldestConfirmedTime,
  settleOrphans,
  withLocalMessages,
  withoutDeletedText,
} from './channelList';

const T0 = Date.parse('2024-05-01T10:00:00.000Z');
const at = (seconds: number) => new Date(T0 + seconds * 1000).toISOString();

function msg(id: number, seconds: number, extra: Partial<ChatMessage> = {}): ChatMessage {
  return { id, content: `m${id}`, roomId: 'c', senderId: 'me', senderName: 'me', timestamp: at(seconds), ...extra };
}
const pending = (id: number, seconds: number, extra: Partial<ChatMessage> = {}) => msg(id, seconds, { status: 'pending', ...extra });
const failed = (id: number, seconds: number, extra: Partial<ChatMessage> = {}) => msg(id, seconds, { status: 'failed', ...extra });

describe('page cursors', () => {
  it.each<[string, ChatMessage[], string | null, string | null]>([
    ['an empty list has none', [], null, null],
    ['local copies alone give none', [pending(1, 5), failed(2, 6)], null, null],
    ['a pending copy with a later clock does not move the newest', [msg(1, 1), msg(2, 2), pending(3, 900)], at(2), at(1)],
    ['confirmed messages out of order', [msg(1, 3), msg(2, 1), msg(3, 2)], at(3), at(1)],
    ['an unreadable time is passed over', [msg(1, 3), { ...msg(2, 0), timestamp: 'soon' }], at(3), at(3)],
  ])('%s', (_name, list, newest, oldest) => {
    expect(newestConfirmedTime(list)).toBe(newest);
    expect(oldestConfirmedTime(list)).toBe(oldest);
  });
});

describe('withLocalMessages', () => {
  it.each<[string, ChatMessage[], ChatMessage[], number[], [number, number][]]>([
    ['no local messages: the page', [msg(1, 1), msg(2, 2)], [], [1, 2], []],
    ['a live message the page lacks comes after it', [msg(1, 1)], [msg(5, 9)], [1, 5], []],
    ['a local message the page holds is not doubled', [msg(1, 1), msg(2, 2)], [msg(2, 2)], [1, 2], []],
    ['a pending copy the page confirms gives way', [msg(1, 1), msg(7, 3, { content: 'hi' })], [pending(900, 3, { content: 'hi' })], [1, 7], [[900, 7]]],
    ['an unconfirmed copy without match stays after the page', [msg(1, 1)], [failed(900, 3, { content: 'hi' })], [1, 900], []],
  ])('%s', (_name, page, local, expectedIds, pairs) => {
    const merged = withLocalMessages(page, local);
    expect(merged.messages.map((m) => m.id)).toEqual(expectedIds);
    expect(merged.reconciled.map((p) => [p.oldId, p.confirmed.id])).toEqual(pairs);
  });
});

describe('settleOrphans', () => {
  const none = () => false;
  it.each<[string, ChatMessage[], (id: string) => boolean, [number, string | undefined][] | null, number[]]>([
    ['nothing unconfirmed', [msg(1, 1)], none, null, []],
    ['a copy with an outbox row or a running send stays', [msg(1, 1), pending(900, 2)], (id) => id === '900', null, []],
    ['a pending orphan becomes failed', [msg(1, 1), pending(900, 2)], none, [[1, undefined], [900, 'failed']], []],
    ['a failed orphan stays as it is', [failed(900, 2)], none, null, []],
    [
      'an orphan whose server copy is loaded disappears',
      [pending(900, 2, { content: 'hi' }), msg(7, 3, { content: 'hi' })],
      none,
      [[7, undefined]],
      [900],
    ],
  ])('%s', (_name, list, accounted, expected, dropped) => {
    const plan = settleOrphans(list, accounted);
    if (expected === null) {
      expect(plan).toBeNull();
      return;
    }
    expect(plan!.messages.map((m) => [m.id, m.status])).toEqual(expected);
    expect(plan!.dropped.map((p) => p.oldId)).toEqual(dropped);
  });
});

describe('withoutDeletedText', () => {
  const deleted = msg(1, 1, { content: 'secret', deletedAt: at(5) });
  const replyingToDeleted = msg(2, 2, { replyTo: { id: 1, content: 'secret', deletedAt: at(5) } });
  it.each<[string, ChatMessage, boolean, string, string | undefined]>([
    ['a deleted message loses its text', deleted, false, '', undefined],
    ['unless the server shows deleted messages', deleted, true, 'secret', undefined],
    ["a reply keeps its own text but not its deleted target's", replyingToDeleted, false, 'm2', ''],
    ['a live message is untouched', msg(3, 3), false, 'm3', undefined],
  ])('%s', (_name, message, showDeleted, content, replyText) => {
    const kept = withoutDeletedText(message, showDeleted);
    expect(kept.content).toBe(content);
    expect(kept.replyTo?.content).toBe(replyText ?? message.replyTo?.content);
  });

  it('returns the same object when nothing changes', () => {
    const live = msg(3, 3);
    expect(withoutDeletedText(live, false)).toBe(live);
  });
});

describe('mentionsViewer', () => {
  it.each<[unknown, boolean]>([
    ['hi @ME there', true],
    ['@ME', true],
    ['hi ME', false],
    ['@everyone', false],
    ['@role:admins', false],
    [undefined, false],
  ])('%j → %s', (content, expected) => {
    expect(mentionsViewer(content, 'ME')).toBe(expected);
  });
});

describe('gifMessage', () => {
  const item: GifItem = { id: 'g', altText: 'dancing cat', gifUrl: 'p.gif', gifFullUrl: 'f.gif', gifWidth: 320, gifHeight: 240 };
  it.each<[string, GifItem, string, string]>([
    ['the alternative text is the content', item, 'dancing cat', 'dancing cat'],
    ['"GIF" when it has none', { ...item, altText: '' }, 'GIF', ''],
    ['"GIF" when it is missing', { id: 'g', gifUrl: 'p.gif', gifFullUrl: 'f.gif' }, 'GIF', ''],
  ])('%s', (_name, gif, content, altText) => {
    const sent = gifMessage(gif);
    expect(sent.content).toBe(content);
    expect(sent.gif.gifAltText).toBe(altText);
    expect(sent.gif.gifFullUrl).toBe('f.gif');
  });
});

describe('messagesById', () => {
  it('indexes every message once per list', () => {
    const list = [msg(1, 1), msg(2, 2)];
    expect(messagesById(list).get(2)).toBe(list[1]);
    expect(messagesById(list)).toBe(messagesById(list));
  });
});
