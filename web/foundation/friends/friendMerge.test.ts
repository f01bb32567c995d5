import { describe, expect, it } from 'vitest';
import type { FriendAnswer } from '../session/endpoints';
import type { Friend } from '../model';
import { chooseRelayRow, groupFriendRows, keepKnownKey, mergeFriendLists, type ServerFriendList } from './friendMerge';

const A = 'https://a.example';
const B = 'https://b.example';
const C = 'https://c.example';

function row(partial: Partial<FriendAnswer> = {}): FriendAnswer {
  return {
    publicKey: 'alice',
    username: 'Alice',
    pfp: null,
    encryptionPublicKey: 'ek1',
    since: '2024-01-01T00:00:00.000Z',
    ...partial,
  };
}

function stored(partial: Partial<Friend> = {}): Friend {
  return {
    publicKey: 'alice',
    username: 'Alice (cached)',
    pfp: null,
    encryptionPublicKey: 'ek1',
    relayServerUrl: A,
    since: '2023-06-01T00:00:00.000Z',
    safetyNumberVerified: false,
    crossServerKeyMismatch: false,
    ...partial,
  };
}

describe('groupFriendRows', () => {
  it('groups by key, tags each row with its server and keeps the servers in list order', () => {
    const groups = groupFriendRows([
      { serverUrl: B, rows: [row(), row({ publicKey: 'bob' })] },
      { serverUrl: C, rows: null },
      { serverUrl: A, rows: [row()] },
    ]);
    expect([...groups.keys()]).toEqual(['alice', 'bob']);
    expect(groups.get('alice')!.map((r) => r.serverUrl)).toEqual([B, A]);
    expect(groups.get('bob')!.map((r) => r.serverUrl)).toEqual([B]);
  });
});

describe('chooseRelayRow', () => {
  it.each([
    ['the earliest since wins', [[B, '2024-01-01T00:00:00Z'], [A, '2024-02-01T00:00:00Z']], B],
    ['later rows can win too', [[A, '2024-02-01T00:00:00Z'], [C, '2023-12-31T23:59:59Z']], C],
    ['equal since: alphabetically first URL', [[C, '2024-01-01T00:00:00Z'], [B, '2024-01-01T00:00:00Z']], B],
    ['same instant written differently counts as equal', [[B, '2024-01-01T00:00:00Z'], [A, '2024-01-01T00:00:00.000Z']], A],
    ['offsets are compared as instants', [[A, '2024-01-01T01:00:00+02:00'], [B, '2024-01-01T00:00:00Z']], A],
  ] as const)('%s', (_name, rows, expected) => {
    const tagged = rows.map(([serverUrl, since]) => ({ ...row({ since }), serverUrl }));
    expect(chooseRelayRow(tagged).serverUrl).toBe(expected);
  });
});

describe('keepKnownKey', () => {
  it.each([
    ['nothing stored takes the incoming key', undefined, 'k2', 'k2', false],
    ['empty stored key takes the incoming key', '', 'k2', 'k2', false],
    ['nothing stored and no key gives empty', undefined, null, '', false],
    ['same key, no mismatch', 'k1', 'k1', 'k1', false],
    ['another key keeps the stored one and flags it', 'k1', 'k2', 'k1', true],
    ['no incoming key keeps the stored one quietly', 'k1', undefined, 'k1', false],
  ] as const)('%s', (_name, storedKey, incoming, key, mismatch) => {
    expect(keepKnownKey(storedKey, incoming)).toEqual({ encryptionPublicKey: key, crossServerKeyMismatch: mismatch });
  });
});

describe('mergeFriendLists', () => {
  type Case = {
    name: string;
    lists: ServerFriendList[];
    stored: Friend[];
    expected: Partial<Friend>[];
  };

  const cases: Case[] = [
    {
      name: 'two servers with different keys: mismatch and the older friendship is the relay',
      lists: [
        { serverUrl: A, rows: [row({ encryptionPublicKey: 'ek1', since: '2024-03-01T00:00:00Z', username: 'Alice A' })] },
        { serverUrl: B, rows: [row({ encryptionPublicKey: 'ek2', since: '2024-01-01T00:00:00Z', username: 'Alice B' })] },
      ],
      stored: [],
      expected: [
        {
          publicKey: 'alice',
          username: 'Alice B',
          encryptionPublicKey: 'ek2',
          relayServerUrl: B,
          since: '2024-01-01T00:00:00Z',
          crossServerKeyMismatch: true,
          safetyNumberVerified: false,
        },
      ],
    },
    {
      name: 'equal since: the alphabetically first server is the relay',
      lists: [
        { serverUrl: B, rows: [row()] },
        { serverUrl: A, rows: [row()] },
      ],
      stored: [],
      expected: [{ relayServerUrl: A, crossServerKeyMismatch: false, encryptionPublicKey: 'ek1' }],
    },
    {
      name: 'a null key next to a real one is no mismatch',
      lists: [
        { serverUrl: A, rows: [row({ encryptionPublicKey: null, since: '2023-01-01T00:00:00Z' })] },
        { serverUrl: B, rows: [row({ encryptionPublicKey: 'ek1' })] },
      ],
      stored: [],
      expected: [{ relayServerUrl: A, encryptionPublicKey: '', crossServerKeyMismatch: false }],
    },
    {
      name: 'a null key is stored as empty',
      lists: [{ serverUrl: A, rows: [row({ encryptionPublicKey: null })] }],
      stored: [],
      expected: [{ encryptionPublicKey: '' }],
    },
    {
      name: 'an absent key is stored as empty',
      lists: [{ serverUrl: A, rows: [row({ encryptionPublicKey: undefined })] }],
      stored: [],
      expected: [{ encryptionPublicKey: '' }],
    },
    {
      name: 'an unreachable relay keeps the stored record even when another server lists the friend',
      lists: [
        { serverUrl: A, rows: null },
        { serverUrl: B, rows: [row({ encryptionPublicKey: 'ek9' })] },
      ],
      stored: [stored({ relayServerUrl: A })],
      expected: [],
    },
    {
      name: 'another unreachable server does not protect the record',
      lists: [
        { serverUrl: A, rows: [row()] },
        { serverUrl: B, rows: null },
      ],
      stored: [stored({ relayServerUrl: A })],
      expected: [{ relayServerUrl: A, username: 'Alice' }],
    },
    {
      name: 'a new friend is added even when some server failed',
      lists: [
        { serverUrl: A, rows: null },
        { serverUrl: B, rows: [row({ publicKey: 'bob', username: 'Bob' })] },
      ],
      stored: [stored({ relayServerUrl: A })],
      expected: [{ publicKey: 'bob', relayServerUrl: B }],
    },
    {
      name: 'every server disagrees with the stored key: keep it and flag the mismatch',
      lists: [
        { serverUrl: A, rows: [row({ encryptionPublicKey: 'ek2', username: 'Alice new' })] },
        { serverUrl: B, rows: [row({ encryptionPublicKey: 'ek2' })] },
      ],
      stored: [stored({ encryptionPublicKey: 'ek1' })],
      expected: [{ encryptionPublicKey: 'ek1', crossServerKeyMismatch: true, username: 'Alice new', relayServerUrl: A }],
    },
    {
      name: 'another server lists a known friend with another key and an older since: key and relay stay, mismatch flagged',
      lists: [
        { serverUrl: A, rows: [row({ encryptionPublicKey: 'ek1', since: '2024-01-01T00:00:00Z', username: 'Alice A' })] },
        { serverUrl: B, rows: [row({ encryptionPublicKey: 'ek2', since: '2020-01-01T00:00:00Z', username: 'Alice B' })] },
      ],
      stored: [stored({ encryptionPublicKey: 'ek1', relayServerUrl: A })],
      expected: [
        {
          encryptionPublicKey: 'ek1',
          relayServerUrl: A,
          since: '2024-01-01T00:00:00Z',
          username: 'Alice A',
          crossServerKeyMismatch: true,
        },
      ],
    },
    {
      name: 'the relay lists another key: it stays the relay, the stored key stays, mismatch flagged',
      lists: [
        { serverUrl: A, rows: [row({ encryptionPublicKey: 'ek2', since: '2020-01-01T00:00:00Z' })] },
        { serverUrl: B, rows: [row({ encryptionPublicKey: 'ek1', since: '2025-01-01T00:00:00Z' })] },
      ],
      stored: [stored({ encryptionPublicKey: 'ek1', relayServerUrl: A })],
      expected: [{ encryptionPublicKey: 'ek1', relayServerUrl: B, crossServerKeyMismatch: true }],
    },
    {
      name: 'an older friendship that confirms the stored key becomes the relay',
      lists: [
        { serverUrl: A, rows: [row({ encryptionPublicKey: 'ek1', since: '2024-01-01T00:00:00Z' })] },
        { serverUrl: C, rows: [row({ encryptionPublicKey: 'ek1', since: '2022-01-01T00:00:00Z' })] },
      ],
      stored: [stored({ encryptionPublicKey: 'ek1', relayServerUrl: A })],
      expected: [{ encryptionPublicKey: 'ek1', relayServerUrl: C, since: '2022-01-01T00:00:00Z', crossServerKeyMismatch: false }],
    },
    {
      name: 'a server without a key cannot take over as the relay',
      lists: [
        { serverUrl: A, rows: [row({ encryptionPublicKey: 'ek1', since: '2024-01-01T00:00:00Z' })] },
        { serverUrl: B, rows: [row({ encryptionPublicKey: null, since: '2020-01-01T00:00:00Z' })] },
      ],
      stored: [stored({ encryptionPublicKey: 'ek1', relayServerUrl: A })],
      expected: [{ encryptionPublicKey: 'ek1', relayServerUrl: A, crossServerKeyMismatch: false }],
    },
    {
      name: 'no server confirms the stored key and the relay does not list the friend: the stored relay stays',
      lists: [
        { serverUrl: A, rows: [] },
        { serverUrl: B, rows: [row({ encryptionPublicKey: 'ek2', since: '2020-01-01T00:00:00Z', username: 'Impostor' })] },
      ],
      stored: [stored({ encryptionPublicKey: 'ek1', relayServerUrl: A })],
      expected: [
        { encryptionPublicKey: 'ek1', relayServerUrl: A, username: 'Alice (cached)', since: '2023-06-01T00:00:00.000Z', crossServerKeyMismatch: true },
      ],
    },
    {
      name: 'servers that send no key keep the stored key without a mismatch',
      lists: [{ serverUrl: A, rows: [row({ encryptionPublicKey: null })] }],
      stored: [stored({ encryptionPublicKey: 'ek1' })],
      expected: [{ encryptionPublicKey: 'ek1', crossServerKeyMismatch: false }],
    },
    {
      name: 'a stored friend without a key takes the server key',
      lists: [{ serverUrl: A, rows: [row({ encryptionPublicKey: 'ek2' })] }],
      stored: [stored({ encryptionPublicKey: '' })],
      expected: [{ encryptionPublicKey: 'ek2', crossServerKeyMismatch: false }],
    },
    {
      name: 'an answer that is not a list counts as a failed request',
      lists: [
        { serverUrl: A, rows: { publicKey: 'alice' } },
        { serverUrl: B, rows: [row({ encryptionPublicKey: 'ek2' })] },
      ],
      stored: [stored({ relayServerUrl: A })],
      expected: [],
    },
    {
      name: 'rows of the wrong shape are skipped, never stored without a key',
      lists: [
        {
          serverUrl: A,
          rows: [null, 'alice', 7, {}, { username: 'No key', since: '2024-01-01T00:00:00Z' }, { publicKey: 42, since: 'x' }, { publicKey: '', since: 'x' }, { publicKey: 'dave' }, row({ publicKey: 'bob', username: 'Bob' })],
        },
      ],
      stored: [],
      expected: [{ publicKey: 'bob', username: 'Bob', relayServerUrl: A }],
    },
    {
      name: 'fields of the wrong kind read as missing',
      lists: [{ serverUrl: A, rows: [{ publicKey: 'bob', since: '2024-01-01T00:00:00Z', username: 5, pfp: {}, encryptionPublicKey: ['k'] }] }],
      stored: [],
      expected: [{ publicKey: 'bob', username: '', pfp: null, encryptionPublicKey: '' }],
    },
    {
      name: 'friends missing from every answer are not returned',
      lists: [{ serverUrl: A, rows: [] }],
      stored: [stored()],
      expected: [],
    },
  ];

  it.each(cases)('$name', ({ lists, stored: storedFriends, expected }) => {
    const merged = mergeFriendLists(lists, storedFriends);
    expect(merged).toHaveLength(expected.length);
    expected.forEach((fields, i) => expect(merged[i]).toMatchObject(fields));
  });
});
