import { SERVER, testIdentity } from '../testing/localDbTestHost';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../testing/testRoot';
import type { Identity } from '../model';
import { flushableServerUrls, OUTBOX_FLUSH_INTERVAL_MS, OutboxFlusher } from './OutboxFlusher';

const flushOutbox = vi.hoisted(() => vi.fn(async (_identity: unknown, _serverUrl: string) => undefined));
vi.mock('./outbox', () => ({ flushOutbox }));

const servers: Identity['servers'] = [
  { id: '1', name: 'One', url: SERVER },
  { id: '2', name: 'Waiting', url: 'https://waiting.example', pending: true },
  { id: '3', name: 'Kicked', url: 'https://kicked.example', kicked: true },
  { id: '4', name: 'Two', url: 'https://two.example' },
];

describe('flushableServerUrls', () => {
  it.each<[string, Identity['servers'], string[]]>([
    ['none', [], []],
    ['pending and kicked servers are left out', servers, [SERVER, 'https://two.example']],
  ])('%s', (_name, list, expected) => {
    expect(flushableServerUrls(testIdentity({ servers: list }))).toEqual(expected);
  });
});

describe('OutboxFlusher', () => {
  const view = useTestRoot();
  const flushedUrls = () => flushOutbox.mock.calls.map((call) => call[1]);

  beforeEach(() => {
    vi.useFakeTimers();
    flushOutbox.mockClear();
    flushOutbox.mockImplementation(async () => undefined);
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  it('draws nothing and flushes every usable server at once', () => {
    view.render(<OutboxFlusher identity={testIdentity({ servers })} />);
    expect(view.container.innerHTML).toBe('');
    expect(flushedUrls()).toEqual([SERVER, 'https://two.example']);
  });

  it('flushes again every 15 seconds and on online and focus', () => {
    view.render(<OutboxFlusher identity={testIdentity({ servers: servers.slice(0, 1) })} />);
    flushOutbox.mockClear();
    act(() => vi.advanceTimersByTime(OUTBOX_FLUSH_INTERVAL_MS - 1));
    expect(flushOutbox).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(flushOutbox).toHaveBeenCalledTimes(1);
    act(() => {
      window.dispatchEvent(new Event('online'));
      window.dispatchEvent(new Event('focus'));
    });
    expect(flushOutbox).toHaveBeenCalledTimes(3);
  });

  it('restarts when the server list changes, leaving one timer and one set of listeners', () => {
    const identity = testIdentity({ servers: servers.slice(0, 1) });
    view.render(<OutboxFlusher identity={identity} />);
    view.render(<OutboxFlusher identity={{ ...identity, servers }} />);
    expect(flushedUrls()).toEqual([SERVER, SERVER, 'https://two.example']);
    flushOutbox.mockClear();
    act(() => vi.advanceTimersByTime(OUTBOX_FLUSH_INTERVAL_MS));
    act(() => window.dispatchEvent(new Event('focus')));
    expect(flushedUrls()).toEqual([SERVER, 'https://two.example', SERVER, 'https://two.example']);
  });

  it('stops when it unmounts', () => {
    view.render(<OutboxFlusher identity={testIdentity({ servers })} />);
    view.remount();
    flushOutbox.mockClear();
    act(() => vi.advanceTimersByTime(OUTBOX_FLUSH_INTERVAL_MS * 3));
    act(() => window.dispatchEvent(new Event('online')));
    expect(flushOutbox).not.toHaveBeenCalled();
  });

  it('does nothing without an identity', () => {
    view.render(<OutboxFlusher identity={null} />);
    act(() => vi.advanceTimersByTime(OUTBOX_FLUSH_INTERVAL_MS));
    expect(flushOutbox).not.toHaveBeenCalled();
  });

  it('ignores failed flushes', async () => {
    flushOutbox.mockImplementation(async () => {
      throw 'database is locked';
    });
    view.render(<OutboxFlusher identity={testIdentity({ servers })} />);
    await act(async () => {
      await Promise.resolve();
    });
    expect(flushOutbox).toHaveBeenCalledTimes(2);
  });
});
