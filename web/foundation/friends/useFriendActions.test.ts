// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  acceptFriendRequest,
  blockUser,
  rejectFriendRequest,
  sendFriendRequest,
  unblockUser,
  unfriendUser,
} from '../session/endpoints';
import { useAppStore } from '../store/appStore';
import type { IncomingFriendRequest, ServerEntry } from '../model';
import { A, B, P, server, storedFriend } from '../testing/friendsTestKit';
import { friendActions } from './useFriendActions';

vi.mock('../session/endpoints', () => ({
  sendFriendRequest: vi.fn(),
  acceptFriendRequest: vi.fn(),
  rejectFriendRequest: vi.fn(),
  unfriendUser: vi.fn(),
  blockUser: vi.fn(),
  unblockUser: vi.fn(),
}));

function incoming(partial: Partial<IncomingFriendRequest> = {}): IncomingFriendRequest {
  return {
    id: 'r1',
    requesterId: 'alice',
    requesterUsername: 'Alice',
    requesterPfp: null,
    requesterEncryptionPublicKey: '',
    createdAt: '2024-01-01T00:00:00Z',
    serverUrl: A,
    ...partial,
  };
}

const friends = () => useAppStore.getState().friends;

beforeEach(() => {
  vi.resetAllMocks();
  localStorage.clear();
  useAppStore.setState({ friends: [], incomingFriendRequests: {}, outgoingFriendRequests: {} });
});

describe('block', () => {
  type Case = {
    name: string;
    servers: ServerEntry[];
    unreachable: string[];
    error: string | null;
    friendStays: boolean;
    asked: string[];
  };

  const cases: Case[] = [
    { name: 'no server: removes the friend and reports nothing', servers: [], unreachable: [], error: null, friendStays: false, asked: [] },
    {
      name: 'only pending servers count as no server',
      servers: [server(P, true)],
      unreachable: [],
      error: null,
      friendStays: false,
      asked: [],
    },
    {
      name: 'every server blocked',
      servers: [server(A), server(B)],
      unreachable: [],
      error: null,
      friendStays: false,
      asked: [A, B],
    },
    {
      name: 'all servers unreachable: fails and the friend stays',
      servers: [server(A), server(B)],
      unreachable: [A, B],
      error: 'Could not reach any server to block this user — check your connection and try again',
      friendStays: true,
      asked: [A, B],
    },
    {
      name: 'one of two unreachable: removed, partial text',
      servers: [server(A), server(B)],
      unreachable: [B],
      error: 'Blocked on 1/2 servers — retry to finish blocking on the rest',
      friendStays: false,
      asked: [A, B],
    },
    {
      name: 'pending servers are skipped and not counted',
      servers: [server(A), server(P, true), server(B)],
      unreachable: [B],
      error: 'Blocked on 1/2 servers — retry to finish blocking on the rest',
      friendStays: false,
      asked: [A, B],
    },
  ];

  it.each(cases)('$name', async ({ servers, unreachable, error, friendStays, asked }) => {
    useAppStore.getState().addFriend(storedFriend());
    vi.mocked(blockUser).mockImplementation(async (url) => {
      if (unreachable.includes(url)) throw new Error('Failed to fetch');
    });

    const result = friendActions.block(servers, 'alice');
    if (error === null) await expect(result).resolves.toBeUndefined();
    else await expect(result).rejects.toThrow(error);

    expect(vi.mocked(blockUser).mock.calls).toEqual(asked.map((url) => [url, 'alice']));
    expect(friends().some((f) => f.publicKey === 'alice')).toBe(friendStays);
  });

  it('asks every server at once', async () => {
    const pending: (() => void)[] = [];
    vi.mocked(blockUser).mockImplementation(() => new Promise<void>((resolve) => pending.push(resolve)));
    const result = friendActions.block([server(A), server(B)], 'alice');
    expect(blockUser).toHaveBeenCalledTimes(2);
    pending.forEach((resolve) => resolve());
    await result;
  });
});

describe('accept', () => {
  it('adds the friend with the accepting server as relay and removes the incoming request', async () => {
    useAppStore.getState().setIncomingFriendRequests(B, [incoming({ serverUrl: B }), incoming({ id: 'r2', serverUrl: B })]);
    vi.mocked(acceptFriendRequest).mockResolvedValue({
      requesterUsername: 'Alice',
      requesterPfp: 'data:image/png;base64,AA',
      requesterEncryptionPublicKey: 'ek1',
      since: '2024-05-05T00:00:00Z',
    });

    await friendActions.accept(B, 'r1', 'alice');

    expect(acceptFriendRequest).toHaveBeenCalledWith(B, 'r1');
    expect(useAppStore.getState().incomingFriendRequests[B]!.map((r) => r.id)).toEqual(['r2']);
    expect(friends()).toEqual([
      {
        publicKey: 'alice',
        username: 'Alice',
        pfp: 'data:image/png;base64,AA',
        encryptionPublicKey: 'ek1',
        relayServerUrl: B,
        since: '2024-05-05T00:00:00Z',
        safetyNumberVerified: false,
        crossServerKeyMismatch: false,
      },
    ]);
  });

  it('stores an absent key as empty', async () => {
    vi.mocked(acceptFriendRequest).mockResolvedValue({ requesterUsername: 'Alice', requesterPfp: null, since: 's' });
    await friendActions.accept(A, 'r1', 'alice');
    expect(friends()[0]!.encryptionPublicKey).toBe('');
  });

  it('keeps a known key the answer contradicts and flags it', async () => {
    useAppStore.getState().addFriend(storedFriend({ encryptionPublicKey: 'ek1' }));
    vi.mocked(acceptFriendRequest).mockResolvedValue({
      requesterUsername: 'Alice',
      requesterPfp: null,
      requesterEncryptionPublicKey: 'ek2',
      since: 's',
    });
    await friendActions.accept(B, 'r1', 'alice');
    expect(friends()[0]).toMatchObject({ encryptionPublicKey: 'ek1', crossServerKeyMismatch: true, relayServerUrl: B });
  });

  it('a failed accept changes nothing and passes the error on', async () => {
    useAppStore.getState().setIncomingFriendRequests(A, [incoming()]);
    vi.mocked(acceptFriendRequest).mockRejectedValue(new Error('Accept failed'));
    await expect(friendActions.accept(A, 'r1', 'alice')).rejects.toThrow('Accept failed');
    expect(useAppStore.getState().incomingFriendRequests[A]).toHaveLength(1);
    expect(friends()).toEqual([]);
  });
});

describe('the other operations', () => {
  it('sendRequest adds the outgoing request from the answer', async () => {
    vi.mocked(sendFriendRequest).mockResolvedValue({ id: 'o1', recipientId: 'bob', createdAt: 't1', extra: 1 });
    await friendActions.sendRequest(A, 'bob');
    expect(sendFriendRequest).toHaveBeenCalledWith(A, 'bob');
    expect(useAppStore.getState().outgoingFriendRequests[A]).toEqual([
      {
        id: 'o1',
        recipientId: 'bob',
        recipientUsername: '',
        recipientPfp: null,
        recipientEncryptionPublicKey: '',
        createdAt: 't1',
        serverUrl: A,
      },
    ]);
  });

  it('reject removes the incoming request', async () => {
    useAppStore.getState().setIncomingFriendRequests(A, [incoming()]);
    vi.mocked(rejectFriendRequest).mockResolvedValue();
    await friendActions.reject(A, 'r1');
    expect(rejectFriendRequest).toHaveBeenCalledWith(A, 'r1');
    expect(useAppStore.getState().incomingFriendRequests[A]).toEqual([]);
  });

  it('removeFriendship removes the friend', async () => {
    useAppStore.getState().addFriend(storedFriend());
    vi.mocked(unfriendUser).mockResolvedValue();
    await friendActions.removeFriendship(A, 'alice');
    expect(unfriendUser).toHaveBeenCalledWith(A, 'alice');
    expect(friends()).toEqual([]);
  });

  it('a failed unfriend keeps the friend', async () => {
    useAppStore.getState().addFriend(storedFriend());
    vi.mocked(unfriendUser).mockRejectedValue(new Error('Unfriend failed'));
    await expect(friendActions.removeFriendship(A, 'alice')).rejects.toThrow('Unfriend failed');
    expect(friends()).toHaveLength(1);
  });

  it('unblock only asks the server', async () => {
    useAppStore.getState().addFriend(storedFriend());
    vi.mocked(unblockUser).mockResolvedValue();
    await friendActions.unblock(A, 'alice');
    expect(unblockUser).toHaveBeenCalledWith(A, 'alice');
    expect(friends()).toHaveLength(1);
  });
});
