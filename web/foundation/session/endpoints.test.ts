// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetApiClientForTests } from './apiClient';
import {
  acceptFriendRequest,
  blockUser,
  fetchBlockedUsers,
  fetchDmHistory,
  fetchDmReadState,
  fetchFriendRequests,
  fetchFriends,
  markDmConversationRead,
  registerPush,
  rejectFriendRequest,
  sendFriendRequest,
  sendRelayDm,
  unblockUser,
  unfriendUser,
  unregisterPush,
  type RelayDmRequest,
} from './endpoints';
import { installClient, jsonResponse, stubFetch } from '../testing/sessionTestKit';

const S = 'https://chat.example.com';

const dm: RelayDmRequest = {
  senderId: 'ME',
  recipientId: 'FRIEND',
  signature: 'sig',
  timestamp: '2024-05-01T10:20:30.123Z',
  content: 'envelope',
};

beforeEach(() => {
  resetApiClientForTests();
  installClient({ [S]: 'tok' });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

type Call = () => Promise<unknown>;

type RequestRow = [name: string, call: Call, method: string, path: string, body: unknown];
const requestRows: RequestRow[] = [
  ['sendFriendRequest', () => sendFriendRequest(S, 'BOB'), 'POST', '/friends/request', { recipientPublicKey: 'BOB' }],
  ['fetchFriendRequests', () => fetchFriendRequests(S), 'GET', '/friends/requests', undefined],
  ['acceptFriendRequest', () => acceptFriendRequest(S, 'r/1'), 'POST', '/friends/requests/r%2F1/accept', undefined],
  ['rejectFriendRequest', () => rejectFriendRequest(S, 'r?1'), 'POST', '/friends/requests/r%3F1/reject', undefined],
  ['fetchFriends', () => fetchFriends(S), 'GET', '/friends', undefined],
  ['unfriendUser', () => unfriendUser(S, 'a+b/c'), 'POST', '/friends/unfriend/a%2Bb%2Fc', undefined],
  ['blockUser', () => blockUser(S, 'a+b/c'), 'POST', '/friends/block/a%2Bb%2Fc', undefined],
  ['unblockUser', () => unblockUser(S, 'a+b/c'), 'POST', '/friends/unblock/a%2Bb%2Fc', undefined],
  ['fetchBlockedUsers', () => fetchBlockedUsers(S), 'GET', '/friends/blocked', undefined],
  ['sendRelayDm', () => sendRelayDm(S, dm), 'POST', '/relay/dm', dm],
  ['fetchDmHistory', () => fetchDmHistory(S, 'ME', 'YOU'), 'GET', '/relay/dm-history?me=ME&with=YOU', undefined],
  ['fetchDmReadState', () => fetchDmReadState(S), 'GET', '/me/dm-read-state', undefined],
  ['markDmConversationRead', () => markDmConversationRead(S, 'a+b'), 'POST', '/relay/dm/a%2Bb/read', undefined],
  [
    'registerPush',
    () => registerPush(S, 'https://push/1', 'P256', 'AUTH'),
    'POST',
    '/push/register',
    { endpoint: 'https://push/1', serverUrl: S, p256dh: 'P256', auth: 'AUTH' },
  ],
  ['unregisterPush', () => unregisterPush(S, 'https://push/1'), 'POST', '/push/unregister', { endpoint: 'https://push/1' }],
];

describe('endpoint requests', () => {
  it.each(requestRows)('%s sends its request with the token', async (_name, call, method, path, body) => {
    const requests = stubFetch(() => jsonResponse({}));
    // Only the request matters here: an empty answer fails the answer check of some of them.
    await call().catch(() => undefined);
    expect(requests).toHaveLength(1);
    const [request] = requests;
    expect(request!.method).toBe(method);
    expect(request!.url).toBe(`${S}${path}`);
    expect(request!.headers.get('Authorization')).toBe('Bearer tok');
    expect(request!.body === undefined ? undefined : JSON.parse(String(request!.body))).toEqual(body);
  });

  it.each([
    ['only since', { since: '2024-05-01T00:00:00.000Z' }, '?me=ME&with=YOU&since=2024-05-01T00%3A00%3A00.000Z'],
    ['only before', { before: '2024-05-01T00:00:00.000Z' }, '?me=ME&with=YOU&before=2024-05-01T00%3A00%3A00.000Z'],
    ['both', { before: 'b', since: 's' }, '?me=ME&with=YOU&before=b&since=s'],
    ['neither', {}, '?me=ME&with=YOU'],
  ])('fetchDmHistory with %s', async (_name, options, search) => {
    const requests = stubFetch(() => jsonResponse([]));
    await fetchDmHistory(S, 'ME', 'YOU', options);
    expect(requests[0]!.url).toBe(`${S}/relay/dm-history${search}`);
  });

  it('fetchDmHistory escapes both keys', async () => {
    const requests = stubFetch(() => jsonResponse([]));
    await fetchDmHistory(S, 'a+b', 'c/d&x=1');
    expect(requests[0]!.url).toBe(`${S}/relay/dm-history?me=a%2Bb&with=c%2Fd%26x%3D1`);
  });
});

describe('endpoint answers', () => {
  it.each<[string, Call, unknown]>([
    ['sendFriendRequest', () => sendFriendRequest(S, 'BOB'), { id: '1', recipientId: 'BOB', createdAt: 't' }],
    ['fetchFriendRequests', () => fetchFriendRequests(S), { incoming: [], outgoing: [] }],
    ['acceptFriendRequest', () => acceptFriendRequest(S, '1'), { requesterUsername: 'b', requesterPfp: null, since: 't' }],
    ['fetchFriends', () => fetchFriends(S), [{ publicKey: 'B', username: 'b', pfp: null, since: 't' }]],
    ['fetchBlockedUsers', () => fetchBlockedUsers(S), [{ publicKey: 'B' }]],
    ['sendRelayDm', () => sendRelayDm(S, dm), { ...dm, id: 7 }],
    ['fetchDmHistory', () => fetchDmHistory(S, 'ME', 'YOU'), [{ ...dm, id: 7 }]],
    ['fetchDmReadState', () => fetchDmReadState(S), { FRIEND: { unreadCount: 2 } }],
  ])('%s gives the JSON answer', async (_name, call, answer) => {
    stubFetch(() => jsonResponse(answer));
    await expect(call()).resolves.toEqual(answer);
  });

  it.each<[string, Call]>([
    ['rejectFriendRequest', () => rejectFriendRequest(S, '1')],
    ['unfriendUser', () => unfriendUser(S, 'B')],
    ['blockUser', () => blockUser(S, 'B')],
    ['unblockUser', () => unblockUser(S, 'B')],
    ['markDmConversationRead', () => markDmConversationRead(S, 'B')],
    ['registerPush', () => registerPush(S, 'e', 'p', 'a')],
    ['unregisterPush', () => unregisterPush(S, 'e')],
  ])('%s gives nothing', async (_name, call) => {
    stubFetch(() => new Response(null, { status: 204 }));
    await expect(call()).resolves.toBeUndefined();
  });
});

describe('endpoint answers that do not fit', () => {
  beforeEach(() => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => vi.restoreAllMocks());

  const FRIEND = { publicKey: 'B', username: 'b', pfp: null, since: 't' };
  const MESSAGE = { ...dm, id: 7 };

  it.each<[string, Call, unknown, unknown]>([
    ['fetchFriends keeps the rows that fit', () => fetchFriends(S), [null, 5, FRIEND, { ...FRIEND, publicKey: 'x\uD800' }, { ...FRIEND, publicKey: {} }], [FRIEND]],
    ['fetchFriends leaves out an object picture', () => fetchFriends(S), [{ ...FRIEND, pfp: { src: 'x' } }], [{ publicKey: 'B', username: 'b', since: 't' }]],
    ['fetchFriends refuses an object', () => fetchFriends(S), { friends: [] }, new Error('Failed to fetch friends')],
    [
      'fetchFriendRequests drops the requests that do not fit',
      () => fetchFriendRequests(S),
      { incoming: [null, { id: 'r', requesterId: 'A', requesterUsername: 'a', requesterPfp: null, createdAt: 't' }], outgoing: [{ id: {} }] },
      { incoming: [{ id: 'r', requesterId: 'A', requesterUsername: 'a', requesterPfp: null, createdAt: 't' }], outgoing: [] },
    ],
    ['fetchFriendRequests refuses lists that are not lists', () => fetchFriendRequests(S), { incoming: null, outgoing: [] }, new Error('Failed to fetch friend requests')],
    ['fetchBlockedUsers keeps the rows that fit', () => fetchBlockedUsers(S), [null, { publicKey: 'B' }, { publicKey: 3 }], [{ publicKey: 'B' }]],
    ['fetchDmHistory keeps the messages that fit', () => fetchDmHistory(S, 'ME', 'YOU'), [null, MESSAGE, { ...MESSAGE, content: {} }, { ...MESSAGE, senderId: '\uDC00' }], [MESSAGE]],
    ['fetchDmHistory refuses [null] as no message', () => fetchDmHistory(S, 'ME', 'YOU'), [null], []],
    ['sendRelayDm refuses an answer that is not the message', () => sendRelayDm(S, dm), { ok: true }, new Error('Send failed')],
    ['fetchDmReadState drops counts that are not counts', () => fetchDmReadState(S), { A: { unreadCount: 2 }, B: { unreadCount: -1 }, C: null, D: { unreadCount: '3' } }, { A: { unreadCount: 2 } }],
    ['fetchDmReadState refuses a list', () => fetchDmReadState(S), [null], new Error('Failed to fetch DM read state')],
    ['acceptFriendRequest refuses an answer without its time', () => acceptFriendRequest(S, '1'), { requesterUsername: 'b' }, new Error('Accept failed')],
    ['sendFriendRequest refuses an answer without its id', () => sendFriendRequest(S, 'BOB'), [null], new Error('Request failed')],
  ])('%s', async (_name, call, answer, expected) => {
    stubFetch(() => jsonResponse(answer));
    if (expected instanceof Error) await expect(call()).rejects.toEqual(expected);
    else await expect(call()).resolves.toEqual(expected);
  });
});

describe('endpoint failures', () => {
  // `serverText`: whether the server's `error` text is shown in place of the fixed one.
  type FailureRow = [name: string, call: Call, fixed: string, serverText: boolean];
  const failureRows: FailureRow[] = [
    ['sendFriendRequest', () => sendFriendRequest(S, 'B'), 'Request failed', true],
    ['fetchFriendRequests', () => fetchFriendRequests(S), 'Failed to fetch friend requests', false],
    ['acceptFriendRequest', () => acceptFriendRequest(S, '1'), 'Accept failed', true],
    ['rejectFriendRequest', () => rejectFriendRequest(S, '1'), 'Reject failed', true],
    ['fetchFriends', () => fetchFriends(S), 'Failed to fetch friends', false],
    ['unfriendUser', () => unfriendUser(S, 'B'), 'Unfriend failed', true],
    ['blockUser', () => blockUser(S, 'B'), 'Block failed', true],
    ['unblockUser', () => unblockUser(S, 'B'), 'Unblock failed', true],
    ['fetchBlockedUsers', () => fetchBlockedUsers(S), 'Failed to fetch blocked users', false],
    ['sendRelayDm', () => sendRelayDm(S, dm), 'Send failed', true],
    ['fetchDmHistory', () => fetchDmHistory(S, 'ME', 'YOU'), 'Failed to fetch DM history', false],
    ['fetchDmReadState', () => fetchDmReadState(S), 'Failed to fetch DM read state', false],
    ['markDmConversationRead', () => markDmConversationRead(S, 'B'), 'Failed to mark DM conversation read', false],
    ['registerPush', () => registerPush(S, 'e', 'p', 'a'), 'Register failed', true],
    ['unregisterPush', () => unregisterPush(S, 'e'), 'Unregister failed', true],
  ];

  it.each(failureRows)('%s with an error text in the answer', async (_name, call, fixed, serverText) => {
    stubFetch(() => jsonResponse({ error: 'Not allowed here' }, 400));
    await expect(call()).rejects.toThrow(serverText ? 'Not allowed here' : fixed);
  });

  it.each(failureRows)('%s without an error text in the answer', async (_name, call, fixed) => {
    stubFetch(() => jsonResponse({ message: 'something' }, 500));
    await expect(call()).rejects.toThrow(fixed);
  });

  it.each(failureRows)('%s with an answer that is not JSON', async (_name, call, fixed, serverText) => {
    stubFetch(() => new Response('<html>Bad gateway</html>', { status: 502 }));
    const parserError = await new Response('<html>Bad gateway</html>').json().catch((error: unknown) => error);
    const failure = await call().catch((error: unknown) => error);
    if (serverText) {
      expect(failure).toBeInstanceOf(SyntaxError);
      expect((failure as Error).message).toBe((parserError as Error).message);
    } else {
      expect(failure).toEqual(new Error(fixed));
    }
  });
});
