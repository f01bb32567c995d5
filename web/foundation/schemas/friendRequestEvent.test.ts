import { describe, expect, it, vi } from 'vitest';
import { checkSocketMessage } from './socketEvents';

const base = { type: 'FRIEND_REQUEST_RECEIVED', requesterId: 'K-ana', requesterUsername: 'Ana', requesterPfp: null, createdAt: '2026-12-17T12:00:00.000Z' };

describe('FRIEND_REQUEST_RECEIVED', () => {
  it.each([
    ['a numbered request', 7, true],
    ['a request id as text', 'req-7', true],
    ['an empty id', '', false],
    ['no id', undefined, false],
  ])('%s', (_name, id, passes) => {
    const quiet = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const checked = checkSocketMessage(JSON.stringify({ ...base, id }), 'chat');
    quiet.mockRestore();
    expect(checked === null ? null : (checked as { id: unknown }).id).toEqual(passes ? id : null);
  });
});
