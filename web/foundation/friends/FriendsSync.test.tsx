import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchFriendRequests, fetchFriends, type FriendAnswer, type FriendRequestsAnswer } from '../session/endpoints';
import { FakeSocket } from '../testing/fakeSocket';
import { installClient, installFakeSockets } from '../testing/sessionTestKit';
import { resetSocketRegistryForTests } from '../session/socketRegistry';
import { playSound } from '../sound/sounds';
import { useAppStore } from '../store/appStore';
import type { OutgoingFriendRequest, ServerEntry } from '../model';
import { FakeNotification, installFakeNotification, setVisibility } from '../testing/fakeNotification';
import { useTestRoot } from '../testing/testRoot';
import { FriendEventsListener } from './FriendEventsListener';
import { FriendsSync } from './FriendsSync';
import { A, B, P, server, storedFriend } from '../testing/friendsTestKit';

vi.mock('../session/endpoints', () => ({
  fetchFriends: vi.fn(),
  fetchFriendRequests: vi.fn(),
}));

vi.mock('../sound/sounds', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../sound/sounds')>();
  return { ...actual, playSound: vi.fn(), isMentionSoundEnabled: () => true };
});

function friendRow(partial: Partial<FriendAnswer> = {}): FriendAnswer {
  return { publicKey: 'alice', username: 'Alice', pfp: null, encryptionPublicKey: 'ek1', since: '2024-01-01T00:00:00Z', ...partial };
}

function outgoing(partial: Partial<OutgoingFriendRequest> = {}): OutgoingFriendRequest {
  return {
    id: 'o1',
    recipientId: 'bob',
    recipientUsername: '',
    recipientPfp: null,
    recipientEncryptionPublicKey: '',
    createdAt: 't0',
    serverUrl: A,
    ...partial,
  };
}

const noRequests: FriendRequestsAnswer = { incoming: [], outgoing: [] };

/** The newest socket opened to the server, if any. */
function socketsOf(url: string): FakeSocket[] {
  const wsBase = url.replace(/^https:/, 'wss:');
  return FakeSocket.created.filter((socket) => socket.url.startsWith(`${wsBase}/ws`));
}

function socketOf(url: string): FakeSocket {
  const socket = socketsOf(url).at(-1);
  if (!socket) throw new Error(`no socket for ${url}`);
  return socket;
}

async function settle() {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

function deliver(url: string, message: unknown) {
  act(() => socketOf(url).deliver(message));
}

const state = () => useAppStore.getState();

beforeEach(() => {
  localStorage.clear();
  useAppStore.setState({ friends: [], incomingFriendRequests: {}, outgoingFriendRequests: {} });
  installFakeSockets({ [A]: 'tok', [B]: 'tok', [P]: 'tok' });
  installFakeNotification();
  setVisibility('visible');
  vi.mocked(fetchFriends).mockResolvedValue([]);
  vi.mocked(fetchFriendRequests).mockResolvedValue(noRequests);
});

afterEach(() => {
  resetSocketRegistryForTests();
  vi.unstubAllGlobals();
  vi.resetAllMocks();
  setVisibility('visible');
});

describe('FriendsSync loading', () => {
  const view = useTestRoot();

  async function mount(servers: ServerEntry[]) {
    view.render(<FriendsSync servers={servers} />);
    await settle();
  }

  it('replaces each server request lists, tagged with the server and empty keys for missing ones', async () => {
    state().setIncomingFriendRequests(A, [
      { id: 'old', requesterId: 'x', requesterUsername: 'X', requesterPfp: null, requesterEncryptionPublicKey: '', createdAt: 't', serverUrl: A },
    ]);
    vi.mocked(fetchFriendRequests).mockImplementation(async (url) =>
      url === A
        ? {
            incoming: [{ id: 'i1', requesterId: 'carol', requesterUsername: 'Carol', requesterPfp: null, requesterEncryptionPublicKey: null, createdAt: 't1' }],
            outgoing: [{ id: 'o1', recipientId: 'dave', recipientUsername: 'Dave', recipientPfp: null, recipientEncryptionPublicKey: 'ekd', createdAt: 't2' }],
          }
        : noRequests,
    );
    await mount([server(A), server(B)]);

    expect(state().incomingFriendRequests[A]).toEqual([
      { id: 'i1', requesterId: 'carol', requesterUsername: 'Carol', requesterPfp: null, requesterEncryptionPublicKey: '', createdAt: 't1', serverUrl: A },
    ]);
    expect(state().outgoingFriendRequests[A]).toEqual([
      { id: 'o1', recipientId: 'dave', recipientUsername: 'Dave', recipientPfp: null, recipientEncryptionPublicKey: 'ekd', createdAt: 't2', serverUrl: A },
    ]);
    expect(state().incomingFriendRequests[B]).toEqual([]);
  });

  it('a failed request load keeps that server lists', async () => {
    state().setOutgoingFriendRequests(A, [outgoing()]);
    vi.mocked(fetchFriendRequests).mockRejectedValue(new Error('Failed to fetch friend requests'));
    await mount([server(A)]);
    expect(state().outgoingFriendRequests[A]).toEqual([outgoing()]);
  });

  it('pending servers get neither requests nor a listener', async () => {
    await mount([server(A), server(P, true)]);
    expect(vi.mocked(fetchFriends).mock.calls).toEqual([[A]]);
    expect(vi.mocked(fetchFriendRequests).mock.calls).toEqual([[A]]);
    expect(socketsOf(A)).toHaveLength(1);
    expect(socketsOf(P)).toHaveLength(0);
  });

  it('merges the servers: older friendship is the relay, different keys are flagged', async () => {
    vi.mocked(fetchFriends).mockImplementation(async (url) =>
      url === A
        ? [friendRow({ encryptionPublicKey: 'ek1', since: '2024-02-01T00:00:00Z' })]
        : [friendRow({ encryptionPublicKey: 'ek2', since: '2024-01-01T00:00:00Z' })],
    );
    await mount([server(A), server(B)]);
    expect(state().friends).toEqual([
      {
        publicKey: 'alice',
        username: 'Alice',
        pfp: null,
        encryptionPublicKey: 'ek2',
        relayServerUrl: B,
        since: '2024-01-01T00:00:00Z',
        safetyNumberVerified: false,
        crossServerKeyMismatch: true,
      },
    ]);
  });

  it('an unreachable relay keeps the stored record', async () => {
    state().addFriend(storedFriend({ relayServerUrl: A, username: 'Cached' }));
    vi.mocked(fetchFriends).mockImplementation(async (url) => {
      if (url === A) throw new Error('Failed to fetch friends');
      return [friendRow({ username: 'From B', encryptionPublicKey: 'ek9' })];
    });
    await mount([server(A), server(B)]);
    expect(state().friends).toEqual([storedFriend({ relayServerUrl: A, username: 'Cached' })]);
  });

  it('keeps a verified stored key that every server contradicts, flagged and still verified', async () => {
    state().addFriend(storedFriend({ encryptionPublicKey: 'ek1' }));
    state().markFriendVerified('alice');
    vi.mocked(fetchFriends).mockResolvedValue([friendRow({ encryptionPublicKey: 'evil' })]);
    await mount([server(A)]);
    expect(state().friends[0]).toMatchObject({
      encryptionPublicKey: 'ek1',
      crossServerKeyMismatch: true,
      safetyNumberVerified: true,
    });
  });

  it('friends missing from every answer stay', async () => {
    state().addFriend(storedFriend());
    await mount([server(A)]);
    expect(state().friends).toEqual([storedFriend()]);
  });

  it('loads again when the saved URLs change, their order included, but not for an equal list', async () => {
    await mount([server(A), server(B)]);
    expect(fetchFriends).toHaveBeenCalledTimes(2);

    await mount([server(A), server(B)]);
    expect(fetchFriends).toHaveBeenCalledTimes(2);

    await mount([server(B), server(A)]);
    expect(vi.mocked(fetchFriends).mock.calls.slice(2)).toEqual([[B], [A]]);

    await mount([server(B)]);
    expect(vi.mocked(fetchFriends).mock.calls.slice(4)).toEqual([[B]]);
    expect(socketsOf(A).every((socket) => !socket.isLive)).toBe(true);
  });
});

describe('FriendEventsListener', () => {
  const view = useTestRoot();

  async function listen(url = A) {
    view.render(<FriendEventsListener serverUrl={url} />);
    await settle();
    act(() => socketOf(url).accept());
  }

  const received = {
    type: 'FRIEND_REQUEST_RECEIVED',
    id: 'r1',
    requesterId: 'carol',
    requesterUsername: 'Carol',
    requesterPfp: null,
    createdAt: 't1',
  };

  it('a request received while visible is added without notification or sound', async () => {
    await listen();
    deliver(A, received);
    expect(state().incomingFriendRequests[A]).toEqual([
      { id: 'r1', requesterId: 'carol', requesterUsername: 'Carol', requesterPfp: null, requesterEncryptionPublicKey: '', createdAt: 't1', serverUrl: A },
    ]);
    expect(FakeNotification.shown).toEqual([]);
    expect(playSound).not.toHaveBeenCalled();
  });

  it('a request received in the background notifies', async () => {
    setVisibility('hidden');
    await listen();
    deliver(A, received);
    expect(FakeNotification.shown.map((n) => [n.title, n.options.body])).toEqual([
      ['New friend request', 'Carol wants to be friends'],
    ]);
    expect(playSound).toHaveBeenCalledTimes(1);
  });

  const accepted = {
    type: 'FRIEND_REQUEST_ACCEPTED',
    recipientId: 'bob',
    recipientUsername: 'Bob',
    recipientPfp: 'pic',
    recipientEncryptionPublicKey: 'ekb',
    since: '2024-04-04T00:00:00Z',
  };

  it('an acceptance of our request adds the friend, drops the outgoing request and notifies', async () => {
    setVisibility('hidden');
    state().setOutgoingFriendRequests(A, [outgoing(), outgoing({ id: 'o2', recipientId: 'erin' })]);
    await listen();
    deliver(A, accepted);
    expect(state().friends).toEqual([
      {
        publicKey: 'bob',
        username: 'Bob',
        pfp: 'pic',
        encryptionPublicKey: 'ekb',
        relayServerUrl: A,
        since: '2024-04-04T00:00:00Z',
        safetyNumberVerified: false,
        crossServerKeyMismatch: false,
      },
    ]);
    expect(state().outgoingFriendRequests[A]!.map((r) => r.id)).toEqual(['o2']);
    expect(FakeNotification.shown.map((n) => [n.title, n.options.body])).toEqual([
      ['Friend request accepted', 'Bob accepted your friend request'],
    ]);
  });

  it('an absent key in the acceptance is stored as empty', async () => {
    state().setOutgoingFriendRequests(A, [outgoing()]);
    await listen();
    deliver(A, { ...accepted, recipientEncryptionPublicKey: undefined });
    expect(state().friends[0]!.encryptionPublicKey).toBe('');
  });

  it.each([
    ['no outgoing request at all', {}],
    ['an outgoing request to someone else', { [A]: [outgoing({ recipientId: 'erin' })] }],
    ['the outgoing request was sent on another server', { [B]: [outgoing({ serverUrl: B })] }],
  ])('an acceptance without our request is ignored: %s', async (_name, requests) => {
    setVisibility('hidden');
    useAppStore.setState({ outgoingFriendRequests: requests });
    await listen();
    deliver(A, accepted);
    expect(state().friends).toEqual([]);
    expect(state().outgoingFriendRequests).toEqual(requests);
    expect(FakeNotification.shown).toEqual([]);
  });

  it('an acceptance never replaces the key or the relay of a known friend', async () => {
    state().addFriend(storedFriend({ publicKey: 'bob', encryptionPublicKey: 'ek-old', relayServerUrl: B }));
    state().markFriendVerified('bob');
    state().setOutgoingFriendRequests(A, [outgoing()]);
    await listen();
    deliver(A, accepted);
    expect(state().friends).toEqual([
      {
        publicKey: 'bob',
        username: 'Bob',
        pfp: 'pic',
        encryptionPublicKey: 'ek-old',
        relayServerUrl: B,
        since: '2023-01-01T00:00:00Z',
        safetyNumberVerified: true,
        crossServerKeyMismatch: true,
      },
    ]);
  });

  it('an acceptance with the known key keeps verification and raises no mismatch', async () => {
    state().addFriend(storedFriend({ publicKey: 'bob', encryptionPublicKey: 'ekb' }));
    state().markFriendVerified('bob');
    state().setOutgoingFriendRequests(A, [outgoing()]);
    await listen();
    deliver(A, accepted);
    expect(state().friends[0]).toMatchObject({ encryptionPublicKey: 'ekb', crossServerKeyMismatch: false, safetyNumberVerified: true });
  });

  it.each([
    ['the relay server removes the friend', A, []],
    ['another server changes nothing', B, ['alice']],
  ])('FRIEND_REMOVED: %s', async (_name, from, remaining) => {
    state().addFriend(storedFriend({ relayServerUrl: A }));
    view.render(
      <>
        <FriendEventsListener serverUrl={A} />
        <FriendEventsListener serverUrl={B} />
      </>,
    );
    await settle();
    deliver(from, { type: 'FRIEND_REMOVED', publicKey: 'alice' });
    expect(state().friends.map((f) => f.publicKey)).toEqual(remaining);
    expect(JSON.parse(localStorage.getItem('friends-cache') ?? '[]').map((f: { publicKey: string }) => f.publicKey)).toEqual(remaining);
  });

  it('opens the socket only once the session token attempt has settled, even when it fails', async () => {
    installClient({});
    let failLogin!: (error: Error) => void;
    vi.stubGlobal(
      'fetch',
      vi.fn(() => new Promise<Response>((_resolve, reject) => (failLogin = reject))),
    );
    view.render(<FriendEventsListener serverUrl={A} />);
    await settle();
    expect(socketsOf(A)).toHaveLength(0);

    await act(async () => failLogin(new Error('offline')));
    await settle();
    expect(socketsOf(A)).toHaveLength(1);
  });
});
