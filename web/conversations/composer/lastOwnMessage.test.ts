// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { messageOf } from '../testing/composerTestKit';
import { lastEditableMessageId } from './lastOwnMessage';

const ME = 'me';
const DELETED = { deletedAt: '2024-01-01T00:00:00.000Z' };

describe('lastEditableMessageId', () => {
  it.each([
    ['the newest own message', [messageOf(1, ME), messageOf(2, ME), messageOf(3, 'other')], 2],
    ['also while it is on its way', [messageOf(1, ME), { ...messageOf(1_700_000_000_000, ME), status: 'pending' as const }], 1_700_000_000_000],
    ['skipping a deleted one', [messageOf(1, ME), messageOf(2, ME, DELETED)], 1],
    ['none when the only own message was deleted', [messageOf(1, ME, DELETED), messageOf(2, 'other')], null],
    ['none in an empty channel', [], null],
  ])('%s', (_case, messages, id) => {
    expect(lastEditableMessageId(messages, ME)).toBe(id);
  });
});
