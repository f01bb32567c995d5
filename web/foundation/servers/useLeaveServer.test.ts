// @vitest-environment happy-dom
import { createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authedFetch } from '../session/apiClient';
import { useAppStore } from '../store/appStore';
import type { ServerEntry } from '../model';
import { useTestRoot } from '../testing/testRoot';
import { leaveServer, useLeaveServer } from './useLeaveServer';

const identityApi = vi.hoisted(() => ({ deleteServer: vi.fn<(url: string) => void>() }));

vi.mock('../session/apiClient', () => ({ authedFetch: vi.fn() }));
vi.mock('../identity/IdentityGate', () => ({ useIdentity: () => identityApi }));

const entry: ServerEntry = { id: 'id-1', name: 'Alpha', url: 'https://alpha.example' };

describe('leaveServer', () => {
  const deleteServer = vi.fn<(url: string) => void>();
  let logged: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    vi.mocked(authedFetch).mockReset();
    deleteServer.mockReset();
    useAppStore.getState().setActiveServerUrl('https://other.example');
    logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });

  afterEach(() => {
    logged.mockRestore();
  });

  it('tells the server, deletes the entry and keeps another active server', async () => {
    vi.mocked(authedFetch).mockResolvedValue(new Response('{}', { status: 200 }));
    expect(await leaveServer(entry, deleteServer)).toBe(true);
    expect(authedFetch).toHaveBeenCalledWith('https://alpha.example', '/leave', { method: 'POST' });
    expect(deleteServer).toHaveBeenCalledWith('https://alpha.example');
    expect(useAppStore.getState().activeServerUrl).toBe('https://other.example');
  });

  it('clears the selection when the server left is the active one', async () => {
    useAppStore.getState().setActiveServerUrl('https://alpha.example');
    vi.mocked(authedFetch).mockResolvedValue(new Response(null, { status: 204 }));
    expect(await leaveServer(entry, deleteServer)).toBe(true);
    expect(useAppStore.getState().activeServerUrl).toBeNull();
    expect(deleteServer).toHaveBeenCalledWith('https://alpha.example');
  });

  it('deletes a kicked entry without a request', async () => {
    useAppStore.getState().setActiveServerUrl('https://alpha.example');
    expect(await leaveServer({ ...entry, kicked: true }, deleteServer)).toBe(true);
    expect(authedFetch).not.toHaveBeenCalled();
    expect(deleteServer).toHaveBeenCalledWith('https://alpha.example');
    expect(useAppStore.getState().activeServerUrl).toBeNull();
  });

  it('keeps the entry and logs the status when the server refuses', async () => {
    useAppStore.getState().setActiveServerUrl('https://alpha.example');
    vi.mocked(authedFetch).mockResolvedValue(new Response('{}', { status: 500 }));
    expect(await leaveServer(entry, deleteServer)).toBe(false);
    expect(logged).toHaveBeenCalledWith('Failed to leave server:', 500);
    expect(deleteServer).not.toHaveBeenCalled();
    expect(useAppStore.getState().activeServerUrl).toBe('https://alpha.example');
  });

  it('keeps the entry and logs the error when the request fails', async () => {
    const failure = new TypeError('Failed to fetch');
    vi.mocked(authedFetch).mockRejectedValue(failure);
    expect(await leaveServer(entry, deleteServer)).toBe(false);
    expect(logged).toHaveBeenCalledWith('Failed to leave server:', failure);
    expect(deleteServer).not.toHaveBeenCalled();
  });
});

describe('useLeaveServer', () => {
  const view = useTestRoot();

  it('leaves through the identity provider\'s deleteServer', async () => {
    vi.mocked(authedFetch).mockResolvedValue(new Response('{}', { status: 200 }));
    let leave: ((entry: ServerEntry) => Promise<boolean>) | undefined;
    function Probe() {
      leave = useLeaveServer();
      return null;
    }
    view.render(createElement(Probe));
    expect(await leave!(entry)).toBe(true);
    expect(identityApi.deleteServer).toHaveBeenCalledWith('https://alpha.example');
  });
});
