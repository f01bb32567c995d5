import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authedFetch } from '../session/apiClient';
import { jsonResponse, stubFetch, type RecordedRequest } from '../testing/sessionTestKit';
import { useAppStore } from '../store/appStore';
import type { IncomingFriendRequest, ServerEntry } from '../model';
import { useTestRoot } from '../testing/testRoot';
import { forgetAnnouncedKeysForTests } from './encryptionKeyAnnouncement';
import { acting, alertText, buttonLabelled, deferred, dialogPanel, inKit, setWindowWidth } from '../testing/railTestKit';
import { ServerRail } from './ServerRail';

const identityApi = vi.hoisted(() => ({
  updateServer: vi.fn(),
  deleteServer: vi.fn(),
  reorderServers: vi.fn(),
}));

vi.mock('../identity/IdentityGate', () => ({ useIdentity: () => identityApi }));
vi.mock('../session/apiClient', () => ({ authedFetch: vi.fn() }));
vi.mock('../identity/identityCrypto', () => ({ signJoinRequest: vi.fn(async () => 'SIGNATURE') }));

const IDENTITY = { publicKey: 'PUB', username: 'alice', pfp: null, encryptionPublicKey: 'ENC' };

const ALPHA: ServerEntry = { id: 'a', name: 'Alpha', url: 'https://alpha.example' };
const PENDING: ServerEntry = { id: 'p', name: 'Waiting Room', url: 'https://pending.example', pending: true };
const KICKED: ServerEntry = { id: 'k', name: 'Kicked Out', url: 'https://kicked.example', kicked: true };

function friendRequest(id: string): IncomingFriendRequest {
  return {
    id,
    requesterId: id,
    requesterUsername: id,
    requesterPfp: null,
    requesterEncryptionPublicKey: '',
    createdAt: '2024-01-01T00:00:00.000Z',
    serverUrl: 'https://alpha.example',
  };
}

describe('ServerRail', () => {
  const view = useTestRoot();
  const onSelectServer = vi.fn<(entry: ServerEntry) => void>();
  const onAddServer = vi.fn<(entry: ServerEntry) => void>();
  const onSelectDirectMessages = vi.fn();
  const contextOptions = vi.fn((entry: ServerEntry) => [{ label: `Copy ${entry.name}`, onPress: () => undefined }]);

  beforeEach(() => {
    for (const fn of [onSelectServer, onAddServer, onSelectDirectMessages, ...Object.values(identityApi)]) fn.mockReset();
    vi.mocked(authedFetch).mockReset();
    vi.mocked(authedFetch).mockResolvedValue(new Response('{}', { status: 200 }));
    forgetAnnouncedKeysForTests();
    useAppStore.setState({ incomingFriendRequests: {}, dmUnread: {}, bottomPanelHeight: 0 });
    setWindowWidth(1024);
  });

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  function show(props: { servers?: ServerEntry[]; dmActive?: boolean; activeServerId?: string | null } = {}) {
    view.render(
      inKit(
        <ServerRail
          servers={props.servers ?? [ALPHA, PENDING, KICKED]}
          activeServerId={props.activeServerId ?? null}
          dmActive={props.dmActive ?? false}
          identity={IDENTITY}
          onSelectServer={onSelectServer}
          onAddServer={onAddServer}
          onSelectDirectMessages={onSelectDirectMessages}
          contextOptions={contextOptions}
        />,
      ),
    );
  }

  const rail = () => view.container.querySelector<HTMLElement>('nav');
  const icon = (label: string) => view.container.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`)!;
  const dmButton = () => [...view.container.querySelectorAll('button')].find((b) => b.textContent?.startsWith('DM'))!;
  const panel = () => dialogPanel()!;
  const dialogButton = (label: string) => buttonLabelled(panel(), label)!;

  it('is a 60 px column of the DM button, the servers and the add button', () => {
    show();
    expect(rail()!.style.width).toBe('60px');
    expect(rail()!.style.overflowY).toBe('auto');
    const labels = [...rail()!.querySelectorAll('button')].map((b) => b.getAttribute('aria-label') ?? b.textContent);
    expect(labels).toEqual(['DM', 'Alpha', 'Waiting Room (pending)', 'Kicked Out (removed)', 'Add new server']);
    expect(contextOptions).toHaveBeenCalledWith(ALPHA);
  });

  it('is hidden below the medium breakpoint', () => {
    setWindowWidth(800);
    show();
    expect(rail()).toBeNull();
  });

  it('keeps the bottom panel height plus 8 px free at its foot', () => {
    useAppStore.setState({ bottomPanelHeight: 120 });
    show();
    expect(rail()!.style.marginBottom).toBe('128px');
    act(() => useAppStore.setState({ bottomPanelHeight: 0 }));
    expect(rail()!.style.marginBottom).toBe('0px');
  });

  describe('direct messages button', () => {
    it('selects the direct messages and shows whether they are active', () => {
      show({ dmActive: true });
      expect(dmButton().getAttribute('aria-pressed')).toBe('true');
      act(() => dmButton().click());
      expect(onSelectDirectMessages).toHaveBeenCalledTimes(1);
      show({ dmActive: false });
      expect(dmButton().getAttribute('aria-pressed')).toBe('false');
    });

    it('counts incoming friend requests of all servers and all unread messages', () => {
      show();
      expect(dmButton().querySelector('[data-badge]')).toBeNull();
      act(() =>
        useAppStore.setState({
          incomingFriendRequests: { 'https://a': [friendRequest('1')], 'https://b': [friendRequest('2')] },
          dmUnread: { x: 3, y: 0 },
        }),
      );
      const badge = dmButton().querySelector<HTMLElement>('[data-badge]')!;
      expect(badge.textContent).toBe('5');
      act(() => useAppStore.setState({ dmUnread: { x: 98 } }));
      expect(dmButton().querySelector('[data-badge]')!.textContent).toBe('99+');
    });
  });

  describe('selecting', () => {
    it('tells the server the encryption key once, then selects it', async () => {
      show();
      await acting(() => icon('Alpha').click());
      expect(onSelectServer).toHaveBeenCalledWith(ALPHA);
      expect(authedFetch).toHaveBeenCalledWith('https://alpha.example', '/profile', {
        method: 'PATCH',
        body: JSON.stringify({ encryptionPublicKey: 'ENC' }),
      });
      await acting(() => icon('Alpha').click());
      expect(authedFetch).toHaveBeenCalledTimes(1);
      expect(onSelectServer).toHaveBeenCalledTimes(2);
    });

    it('selects even when the announcement fails, and tries it again next time', async () => {
      vi.mocked(authedFetch).mockRejectedValueOnce(new Error('offline'));
      show();
      await acting(() => icon('Alpha').click());
      expect(onSelectServer).toHaveBeenCalledTimes(1);
      await acting(() => icon('Alpha').click());
      expect(authedFetch).toHaveBeenCalledTimes(2);
    });

    it('opens the add-server dialog', async () => {
      show();
      await acting(() => icon('Add new server').click());
      expect(panel().textContent).toContain('Add a Server');
    });
  });

  describe('"Request Pending"', () => {
    async function open(route: (request: RecordedRequest) => Response | Promise<Response>) {
      const requests = stubFetch(route);
      show();
      await acting(() => icon('Waiting Room (pending)').click());
      return requests;
    }

    it('opens instead of selecting the server', async () => {
      await open(() => jsonResponse({}));
      expect(onSelectServer).not.toHaveBeenCalled();
      expect(authedFetch).not.toHaveBeenCalled();
      expect(panel().textContent).toContain('Request Pending');
      expect(panel().textContent).toContain('Your join request for Waiting Room is awaiting approval from an admin.');
      await acting(() => dialogButton('Dismiss').click());
      expect(dialogPanel()).toBeNull();
    });

    it('marks the entry approved and selects it when the server says "active"', async () => {
      const requests = await open(() => jsonResponse({ status: 'active' }));
      await acting(() => dialogButton('Check if approved').click());
      expect(requests[0]!.url).toBe('https://pending.example/join');
      expect(requests[0]!.headers.has('Authorization')).toBe(false);
      expect(identityApi.updateServer).toHaveBeenCalledWith('p', { pending: false });
      expect(onSelectServer).toHaveBeenCalledWith({ ...PENDING, pending: false });
      expect(dialogPanel()).toBeNull();
    });

    it.each([
      ['still waiting', () => jsonResponse({ status: 'awaiting_to_join' }), "You haven't been approved yet. Try again later."],
      ['banned', () => jsonResponse({ status: 'banned', reason: 'spam' }, 403), "You haven't been approved yet. Try again later."],
      ['429', () => jsonResponse({ error: 'slow down' }, 429), "You're checking too often — wait a few minutes and try again."],
      ['not JSON', () => new Response('oops', { status: 500 }), 'Could not reach the server.'],
      ['unreachable', () => Promise.reject(new TypeError('Failed to fetch')), 'Could not reach the server.'],
    ])('shows the reason when %s', async (_, route, expected) => {
      await open(route as () => Response);
      await acting(() => dialogButton('Check if approved').click());
      expect(alertText(panel())).toBe(expected);
      expect(identityApi.updateServer).not.toHaveBeenCalled();
      expect(onSelectServer).not.toHaveBeenCalled();
    });

    it('shows "Checking…" while the check runs', async () => {
      const answer = deferred<Response>();
      await open(() => answer.promise);
      await acting(() => dialogButton('Check if approved').click());
      expect(dialogButton('Checking…').disabled).toBe(true);
      await acting(() => answer.resolve(jsonResponse({ status: 'awaiting_to_join' })));
      expect(dialogButton('Check if approved').disabled).toBe(false);
    });
  });

  describe('"Removed from server"', () => {
    async function open(route: (request: RecordedRequest) => Response | Promise<Response>) {
      const requests = stubFetch(route);
      show();
      await acting(() => icon('Kicked Out (removed)').click());
      return requests;
    }

    it('opens instead of selecting the server', async () => {
      await open(() => jsonResponse({}));
      expect(onSelectServer).not.toHaveBeenCalled();
      expect(panel().textContent).toContain('Removed from server');
      expect(panel().textContent).toContain(
        'You were removed from Kicked Out. You can ask to join again — an admin will need to approve the request.',
      );
      const labels = [...panel().querySelectorAll('button')].map((b) => b.textContent).filter((t) => t !== '');
      expect(labels).toEqual(['Remove server', 'Dismiss', 'Request to rejoin']);
    });

    it('"Remove server" deletes the entry without asking the server', async () => {
      const requests = await open(() => jsonResponse({}));
      await acting(() => dialogButton('Remove server').click());
      expect(identityApi.deleteServer).toHaveBeenCalledWith('https://kicked.example');
      expect(requests).toHaveLength(0);
      expect(authedFetch).not.toHaveBeenCalled();
      expect(dialogPanel()).toBeNull();
    });

    it('rejoins at once and selects the server on "active"', async () => {
      const requests = await open(() => jsonResponse({ status: 'active' }));
      await acting(() => dialogButton('Request to rejoin').click());
      expect(requests[0]!.url).toBe('https://kicked.example/join');
      expect(identityApi.updateServer).toHaveBeenCalledWith('k', { kicked: false, pending: false });
      expect(onSelectServer).toHaveBeenCalledWith({ ...KICKED, kicked: false, pending: false });
      expect(dialogPanel()).toBeNull();
    });

    it('goes onto the waiting list on "awaiting_to_join"', async () => {
      await open(() => jsonResponse({ status: 'awaiting_to_join' }));
      await acting(() => dialogButton('Request to rejoin').click());
      expect(identityApi.updateServer).toHaveBeenCalledWith('k', { kicked: false, pending: true });
      expect(onSelectServer).not.toHaveBeenCalled();
      expect(dialogPanel()).toBeNull();
    });

    it.each([
      ['429 even with a status', () => jsonResponse({ status: 'active' }, 429), "You're sending requests too quickly — wait a few minutes and try again."],
      ['banned with a reason', () => jsonResponse({ status: 'banned', reason: 'spam' }, 403), 'You are banned from this server: spam'],
      ['banned without one', () => jsonResponse({ status: 'banned' }, 403), 'You are banned from this server.'],
      ['denied', () => jsonResponse({ status: 'denied' }, 403), 'Your request to join this server was denied.'],
      ['not JSON', () => new Response('oops', { status: 500 }), 'Unexpected response from the server. Try again later.'],
      ['unreachable', () => Promise.reject(new TypeError('Failed to fetch')), 'Could not reach the server.'],
    ])('shows the reason on %s', async (_, route, expected) => {
      await open(route as () => Response);
      await acting(() => dialogButton('Request to rejoin').click());
      expect(alertText(panel())).toBe(expected);
      expect(identityApi.updateServer).not.toHaveBeenCalled();
      expect(onSelectServer).not.toHaveBeenCalled();
    });

    it('shows "Sending…" while the request runs', async () => {
      const answer = deferred<Response>();
      await open(() => answer.promise);
      await acting(() => dialogButton('Request to rejoin').click());
      expect(dialogButton('Sending…').disabled).toBe(true);
      await acting(() => answer.resolve(jsonResponse({ status: 'denied' })));
      expect(alertText(panel())).toBe('Your request to join this server was denied.');
    });

    it('drops an answer that arrives after "Dismiss"', async () => {
      const answer = deferred<Response>();
      await open(() => answer.promise);
      await acting(() => dialogButton('Request to rejoin').click());
      await acting(() => dialogButton('Dismiss').click());
      await acting(() => answer.resolve(jsonResponse({ status: 'active' })));
      expect(identityApi.updateServer).not.toHaveBeenCalled();
      expect(onSelectServer).not.toHaveBeenCalled();
    });
  });
});
