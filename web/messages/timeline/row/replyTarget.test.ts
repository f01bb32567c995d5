import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../../../foundation/model';
import { replyIsClickable, replyTargetOf } from './replyTarget';

const message = (fields: Partial<ChatMessage>): ChatMessage => ({
  id: 10,
  content: 'reply',
  roomId: 'c1',
  senderId: 'me',
  senderName: 'Me',
  timestamp: '2024-01-01T10:00:00Z',
  ...fields,
});

const original = message({ id: 3, content: 'original', senderId: 'ann' });
const embedded = { id: 3, senderId: 'ann', senderName: 'Ann', content: 'as embedded' };

describe('replyTargetOf and replyIsClickable', () => {
  it.each([
    ['no reply', message({}), undefined, false, null, false],
    ['the loaded original', message({ replyToId: 3, replyTo: embedded }), original, false, { id: 3, senderId: 'ann', content: 'original', type: undefined, deletedAt: undefined }, true],
    ['the embedded copy when not loaded', message({ replyToId: 3, replyTo: embedded }), undefined, false, { id: 3, senderId: 'ann', content: 'as embedded', type: 'text', deletedAt: undefined }, true],
    ['an embedded GIF', message({ replyToId: 3, replyTo: { id: 3, type: 'gif' } }), undefined, false, { id: 3, senderId: '', content: '', type: 'gif', deletedAt: undefined }, true],
    ['nothing known of the original', message({ replyToId: 3 }), undefined, false, null, false],
    ['a deleted original, deleted messages hidden', message({ replyToId: 3 }), { ...original, deletedAt: 'x' }, false, { id: 3, senderId: 'ann', content: 'original', type: undefined, deletedAt: 'x' }, false],
    ['a deleted original, deleted messages shown', message({ replyToId: 3 }), { ...original, deletedAt: 'x' }, true, { id: 3, senderId: 'ann', content: 'original', type: undefined, deletedAt: 'x' }, true],
  ])('%s', (_case, reply, loaded, showDeleted, target, clickable) => {
    expect(replyTargetOf(reply, loaded)).toEqual(target);
    expect(replyIsClickable(reply, replyTargetOf(reply, loaded), showDeleted)).toBe(clickable);
  });
});
