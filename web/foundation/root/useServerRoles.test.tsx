import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../store/appStore';
import type { Role } from '../model';
import { fakeServer, json, resetStore } from '../testing/rootTestKit';
import { useTestRoot } from '../testing/testRoot';
import { useServerRoles } from './useServerRoles';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../session/apiClient', () => ({ authedFetch: api.authedFetch }));

const A = 'https://a.example';
let seen: readonly Role[] = [];

function Probe({ serverUrl }: { serverUrl: string | null }) {
  seen = useServerRoles(serverUrl);
  return null;
}

describe('useServerRoles', () => {
  const view = useTestRoot();

  beforeEach(() => {
    resetStore();
    seen = [];
  });

  async function show(serverUrl: string | null, answer: unknown) {
    const server = fakeServer({ 'GET /roles': answer });
    api.authedFetch.mockImplementation(server.authedFetch);
    await act(async () => view.render(<Probe serverUrl={serverUrl} />));
    return server;
  }

  it('asks once for a server without roles and stores them read like the live event', async () => {
    const server = await show(A, [{ id: 'r1', name: 'Mods', display: 'hoist', isBuiltIn: 1 }, 'junk']);
    expect(server.count('GET', '/roles')).toBe(1);
    expect(seen).toEqual([{ id: 'r1', name: 'Mods', color: '#5865f2', isBuiltIn: false, display: 'hoist' }]);
    expect(useAppStore.getState().roles[A]).toBe(seen);
  });

  it('does not ask while the store holds roles, nor without a server', async () => {
    const held: Role[] = [{ id: 'r1', name: 'Mods', color: '#fff', isBuiltIn: false, display: 'none' }];
    useAppStore.getState().setRoles(A, held);
    const server = await show(A, []);
    expect(server.count('GET', '/roles')).toBe(0);
    expect(seen).toBe(held);
    await show(null, []);
    expect(seen).toEqual([]);
  });

  it.each([
    ['a refusal', () => json({ error: 'no' }, 403)],
    ['an answer that is no list', { roles: [] }],
  ])('leaves the list empty after %s', async (_, answer) => {
    await show(A, answer);
    expect(seen).toEqual([]);
    expect(useAppStore.getState().roles[A]).toBeUndefined();
  });
});
