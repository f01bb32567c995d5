import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { useTestRoot } from '../../foundation/testing/testRoot';

const host = vi.hoisted(() => ({ invokeHost: vi.fn<(command: string) => Promise<unknown>>() }));
const api = vi.hoisted(() => ({ authedFetch: vi.fn<(url: string, path: string, init?: RequestInit) => Promise<Response>>() }));
vi.mock('../../foundation/host/hostBridge', () => ({ isDesktopHost: true, invokeHost: host.invokeHost }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));
const { UpdateBanner } = await import('./UpdateBanner');

const SERVER = 'https://chat.example';

/** A chat server whose version and offered release the test sets; restarts are requested by POST. */
function fakeServer() {
  const state = { current: '1.0', latest: '1.1', available: true, statusOk: true, restarts: 0 };
  api.authedFetch.mockImplementation(async (_url, path, init) => {
    if (path === '/admin/update-status') {
      if (!state.statusOk) return new Response('{}', { status: 503 });
      return Response.json({ updateAvailable: state.available, latestVersion: state.latest, currentVersion: state.current });
    }
    if (path === '/admin/update-and-restart' && init?.method === 'POST') {
      state.restarts += 1;
      return Response.json({ ok: true });
    }
    return new Response('', { status: 404 });
  });
  return state;
}

const text = () => document.querySelector('[data-banner-text]')?.textContent ?? null;
const button = () => document.querySelector<HTMLButtonElement>('[data-banner] button');
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

describe('UpdateBanner', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    host.invokeHost.mockReset();
    api.authedFetch.mockReset();
    useAppStore.setState({ activeServerUrl: SERVER, myPermissions: { [SERVER]: ['update_server'] }, serverUpdateStatus: {} });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  const view = useTestRoot();

  it('offers the program update, shows the install running, and returns to the offer when the install answers null', async () => {
    fakeServer().available = false;
    let answerInstall: (value: null) => void = () => {};
    host.invokeHost.mockImplementation(async (command) =>
      command === 'check_for_update' ? '1.13.0' : new Promise<null>((resolve) => (answerInstall = resolve)),
    );
    view.render(<UpdateBanner />);
    await settle();
    expect(text()).toBe('Update available — v1.13.0');
    act(() => button()!.click());
    expect(host.invokeHost).toHaveBeenLastCalledWith('install_update');
    expect(text()).toBe('Installing update…');
    expect(button()).toBeNull();
    await act(async () => answerInstall(null));
    expect(text()).toBe('Update available — v1.13.0');
    expect(button()?.textContent).toBe('Install & Restart');
  });

  it('shows no program banner when the check answers null or fails', async () => {
    fakeServer().available = false;
    host.invokeHost.mockResolvedValueOnce(null);
    view.render(<UpdateBanner />);
    await settle();
    expect(text()).toBeNull();
  });

  it('runs the server update through the restart to "Server updated", then dismisses it', async () => {
    host.invokeHost.mockResolvedValue(null);
    const server = fakeServer();
    view.render(<UpdateBanner />);
    await settle();
    expect(text()).toBe('Server update available — v1.1');
    act(() => button()!.click());
    await settle();
    expect(server.restarts).toBe(1);
    expect(text()).toBe('Updating server… — v1.1');
    expect(button()).toBeNull();
    server.statusOk = false; // restarting
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(text()).toBe('Updating server… — v1.1');
    Object.assign(server, { statusOk: true, current: '1.1', available: false });
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(text()).toBe('Server updated — now running v1.1');
    act(() => button()!.click());
    expect(text()).toBeNull();
  });

  it('does not call the server updated when its version was unreadable before the request', async () => {
    host.invokeHost.mockResolvedValue(null);
    const server = fakeServer();
    view.render(<UpdateBanner />);
    await settle();
    server.statusOk = false;
    act(() => button()!.click());
    await settle();
    Object.assign(server, { statusOk: true, current: '1.0' });
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(text()).toBe('Updating server… — v1.1');
    await act(() => vi.advanceTimersByTimeAsync(600_000));
    expect(text()).toBe('Server update available — v1.1');
    expect(useAppStore.getState().serverUpdateStatus[SERVER]).toEqual({ updating: false, doneVersion: null });
  });

  it('gives up after 10 minutes without a changed version and offers the update again', async () => {
    host.invokeHost.mockResolvedValue(null);
    fakeServer();
    view.render(<UpdateBanner />);
    await settle();
    act(() => button()!.click());
    await settle();
    await act(() => vi.advanceTimersByTimeAsync(595_000));
    expect(text()).toBe('Updating server… — v1.1');
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(text()).toBe('Server update available — v1.1');
    expect(button()?.textContent).toBe('Update Server');
  });

  it('offers no server update without the permission', async () => {
    host.invokeHost.mockResolvedValue(null);
    fakeServer();
    useAppStore.setState({ myPermissions: { [SERVER]: [] } });
    view.render(<UpdateBanner />);
    await settle();
    expect(text()).toBeNull();
    expect(api.authedFetch).not.toHaveBeenCalled();
  });
});
