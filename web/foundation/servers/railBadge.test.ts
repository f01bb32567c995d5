import { describe, expect, it } from 'vitest';
import type { IncomingFriendRequest } from '../model';
import { badgeLabel, directMessagesBadgeCount } from './railBadge';

function request(id: string, serverUrl: string): IncomingFriendRequest {
  return {
    id,
    requesterId: `key-${id}`,
    requesterUsername: id,
    requesterPfp: null,
    requesterEncryptionPublicKey: '',
    createdAt: '2024-01-01T00:00:00.000Z',
    serverUrl,
  };
}

describe('directMessagesBadgeCount', () => {
  it('adds the incoming requests of every server and every unread count', () => {
    const incoming = {
      'https://a.example': [request('1', 'https://a.example'), request('2', 'https://a.example')],
      'https://b.example': [request('3', 'https://b.example')],
      'https://c.example': [],
    };
    expect(directMessagesBadgeCount(incoming, { k1: 4, k2: 0, k3: 1 })).toBe(8);
    expect(directMessagesBadgeCount({}, {})).toBe(0);
  });
});

describe('badgeLabel', () => {
  it.each([
    [0, null],
    [1, '1'],
    [99, '99'],
    [100, '99+'],
    [250, '99+'],
  ])('%i -> %j', (count, expected) => {
    expect(badgeLabel(count)).toBe(expected);
  });
});
