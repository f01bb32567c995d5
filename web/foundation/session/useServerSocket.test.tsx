import { act, useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../testing/testRoot';
import { FakeSocket } from '../testing/fakeSocket';
import { installFakeSockets } from '../testing/sessionTestKit';
import type { ServerSocketMessage } from './socketMessages';
import { currentServerSocket, resetSocketRegistryForTests, type ServerSocketRef } from './socketRegistry';
import { useServerSocket, useSocketReconnect } from './useServerSocket';

const A = 'https://a.example.com';
const B = 'https://b.example.com';

beforeEach(() => {
  vi.useFakeTimers();
  installFakeSockets({ [A]: 'tok', [B]: 'tok' });
  vi.spyOn(Math, 'random').mockReturnValue(0);
});

afterEach(() => {
  resetSocketRegistryForTests();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

let seenRef: ServerSocketRef | null = null;

function Listener(props: { serverUrl: string | null; onMessage: (message: ServerSocketMessage) => void }) {
  const socketRef = useRef<WebSocket | null>(null);
  seenRef = socketRef;
  useServerSocket(props.serverUrl, props.onMessage, socketRef);
  return null;
}

function ReconnectListener(props: { serverUrl: string | null; onReconnect: () => void }) {
  useSocketReconnect(props.serverUrl, props.onReconnect);
  return null;
}

describe('useServerSocket', () => {
  const view = useTestRoot();

  it('subscribes once and calls the latest handler', () => {
    const first = vi.fn();
    const second = vi.fn();
    view.render(<Listener serverUrl={A} onMessage={first} />);
    view.render(<Listener serverUrl={A} onMessage={second} />);

    expect(FakeSocket.created).toHaveLength(1);
    const socket = FakeSocket.latest();
    expect(seenRef?.current).toBe(socket);
    act(() => {
      socket.accept();
      socket.deliver({ type: 'EMOJIS_UPDATED' });
    });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledExactlyOnceWith({ type: 'EMOJIS_UPDATED' });
  });

  it('moves to the new server when the URL changes and closes the old socket', () => {
    view.render(<Listener serverUrl={A} onMessage={vi.fn()} />);
    const onA = FakeSocket.latest();
    view.render(<Listener serverUrl={B} onMessage={vi.fn()} />);

    expect(onA.closeCodes).toHaveLength(1);
    expect(FakeSocket.latest().url).toBe('wss://b.example.com/ws?token=tok');
    expect(seenRef?.current).toBe(FakeSocket.latest());
  });

  it('subscribes to nothing without a URL', () => {
    view.render(<Listener serverUrl={null} onMessage={vi.fn()} />);
    expect(FakeSocket.created).toHaveLength(0);
  });

  it('closes the socket when the view goes away', () => {
    view.render(<Listener serverUrl={A} onMessage={vi.fn()} />);
    const socket = FakeSocket.latest();
    view.remount();
    expect(socket.closeCodes).toHaveLength(1);
    expect(currentServerSocket(A)).toBeNull();
  });
});

describe('useSocketReconnect', () => {
  const view = useTestRoot();

  it('calls the latest callback when the socket opens again', () => {
    const first = vi.fn();
    const second = vi.fn();
    view.render(
      <>
        <Listener serverUrl={A} onMessage={vi.fn()} />
        <ReconnectListener serverUrl={A} onReconnect={first} />
      </>,
    );
    view.render(
      <>
        <Listener serverUrl={A} onMessage={vi.fn()} />
        <ReconnectListener serverUrl={A} onReconnect={second} />
      </>,
    );

    act(() => FakeSocket.latest().accept());
    expect(second).not.toHaveBeenCalled();
    act(() => {
      FakeSocket.latest().drop(1006);
      vi.advanceTimersByTime(500);
      FakeSocket.latest().accept();
    });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledOnce();
  });

  it('stops listening without a URL', () => {
    const callback = vi.fn();
    view.render(
      <>
        <Listener serverUrl={A} onMessage={vi.fn()} />
        <ReconnectListener serverUrl={null} onReconnect={callback} />
      </>,
    );
    act(() => {
      FakeSocket.latest().accept();
      FakeSocket.latest().drop(1006);
      vi.advanceTimersByTime(500);
      FakeSocket.latest().accept();
    });
    expect(callback).not.toHaveBeenCalled();
  });
});
