import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeSocket } from '../testing/fakeSocket';
import { installFakeSockets } from '../testing/sessionTestKit';
import { resetSocketRegistryForTests } from '../session/socketRegistry';
import { useAppStore } from '../store/appStore';
import type { ServerEntry } from '../model';
import { useTestRoot } from '../testing/testRoot';
import { MembershipWatchers } from './MembershipWatchers';
import { flush, resetStore } from '../testing/rootTestKit';

const A = 'https://a.example';
const B = 'https://b.example';
const P = 'https://p.example';

const servers: ServerEntry[] = [
  { id: 'ida', name: 'A', url: A },
  { id: 'idb', name: 'B', url: B },
  { id: 'idp', name: 'P', url: P, pending: true },
];

beforeEach(() => {
  resetStore();
  installFakeSockets({ [A]: 'tok', [B]: 'tok', [P]: 'tok' });
});

afterEach(() => {
  resetSocketRegistryForTests();
});

describe('MembershipWatchers', () => {
  const view = useTestRoot();

  async function mount() {
    const updateServer = vi.fn();
    const deleteServer = vi.fn();
    view.render(<MembershipWatchers servers={servers} updateServer={updateServer} deleteServer={deleteServer} />);
    await act(() => flush());
    for (const url of [A, B]) act(() => FakeSocket.latestFor(url).accept());
    return { updateServer, deleteServer };
  }

  it('listens to every saved server that is not pending', async () => {
    await mount();
    expect(FakeSocket.created.map((s) => new URL(s.url).host).sort()).toEqual(['a.example', 'b.example']);
  });

  it('marks a server that is not on screen as removed on KICKED, keeping the active server', async () => {
    useAppStore.getState().setActiveServerUrl(A);
    const { updateServer, deleteServer } = await mount();
    act(() => FakeSocket.latestFor(B).deliver({ type: 'KICKED' }));
    expect(updateServer).toHaveBeenCalledExactlyOnceWith('idb', { kicked: true, pending: false });
    expect(deleteServer).not.toHaveBeenCalled();
    expect(useAppStore.getState().activeServerUrl).toBe(A);
  });

  it('deletes a server that is not on screen on BANNED, keeping the active server', async () => {
    useAppStore.getState().setActiveServerUrl(A);
    const { updateServer, deleteServer } = await mount();
    act(() => FakeSocket.latestFor(B).deliver({ type: 'BANNED' }));
    expect(deleteServer).toHaveBeenCalledExactlyOnceWith(B);
    expect(updateServer).not.toHaveBeenCalled();
    expect(useAppStore.getState().activeServerUrl).toBe(A);
  });

  it('clears the selection when the active server removes the user', async () => {
    useAppStore.getState().setActiveServerUrl(A);
    const { updateServer } = await mount();
    act(() => FakeSocket.latestFor(A).deliver({ type: 'KICKED' }));
    expect(useAppStore.getState().activeServerUrl).toBeNull();
    expect(updateServer).toHaveBeenCalledExactlyOnceWith('ida', { kicked: true, pending: false });
  });

  it('ignores every other event', async () => {
    const { updateServer, deleteServer } = await mount();
    act(() => FakeSocket.latestFor(B).deliver({ type: 'CHANNEL_DELETED', channelId: 'x' }));
    expect(updateServer).not.toHaveBeenCalled();
    expect(deleteServer).not.toHaveBeenCalled();
  });
});
