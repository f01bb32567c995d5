import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../testing/testRoot';
import { FakeSocket } from '../testing/fakeSocket';
import { installFakeSockets, jsonResponse, stubFetch } from '../testing/sessionTestKit';
import { resetSocketRegistryForTests, type ServerSocketHandler } from './socketRegistry';
import { useAuthenticatedServerSocket } from './useAuthenticatedServerSocket';

const A = 'https://a.example.com';

function Listener(props: { serverUrl: string; onMessage: ServerSocketHandler }) {
  useAuthenticatedServerSocket(props.serverUrl, props.onMessage);
  return null;
}

async function settle() {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

beforeEach(() => {
  installFakeSockets();
});

afterEach(() => {
  resetSocketRegistryForTests();
  vi.unstubAllGlobals();
});

describe('useAuthenticatedServerSocket', () => {
  const view = useTestRoot();

  it('waits for the login before opening the socket, then carries the new token', async () => {
    let answerChallenge!: () => void;
    stubFetch((request) =>
      request.url.endsWith('/auth/challenge')
        ? new Promise<Response>((resolve) => (answerChallenge = () => resolve(jsonResponse({ challenge: 'nonce' }))))
        : jsonResponse({ token: 'fresh' }),
    );
    view.render(<Listener serverUrl={A} onMessage={vi.fn()} />);
    await settle();
    expect(FakeSocket.created).toHaveLength(0);

    answerChallenge();
    await settle();
    expect(FakeSocket.created.map((socket) => socket.url)).toEqual(['wss://a.example.com/ws?token=fresh']);
  });

  it('opens the socket after a failed login as well, and hands its messages to the latest handler', async () => {
    stubFetch(() => {
      throw new TypeError('Failed to fetch');
    });
    const first = vi.fn();
    const second = vi.fn();
    view.render(<Listener serverUrl={A} onMessage={first} />);
    await settle();
    view.render(<Listener serverUrl={A} onMessage={second} />);
    expect(FakeSocket.created).toHaveLength(1);

    act(() => {
      FakeSocket.latest().accept();
      FakeSocket.latest().deliver({ type: 'EMOJIS_UPDATED' });
    });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledExactlyOnceWith({ type: 'EMOJIS_UPDATED' });
  });
});
