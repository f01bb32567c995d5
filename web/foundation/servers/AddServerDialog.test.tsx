import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bodyOf, jsonResponse, stubFetch, type RecordedRequest } from '../testing/sessionTestKit';
import type { ServerEntry } from '../model';
import { useTestRoot } from '../testing/testRoot';
import { ADDRESS_PLACEHOLDER, AddServerDialog } from './AddServerDialog';
import {
  acting,
  alertText,
  buttonLabelled,
  deferred,
  dialogPanel,
  inKit,
  inputWithPlaceholder,
  pressEnter,
  typeInto,
} from '../testing/railTestKit';

vi.mock('../identity/identityCrypto', () => ({
  signJoinRequest: vi.fn(async () => 'SIGNATURE'),
}));

const IDENTITY = { publicKey: 'PUB', username: 'alice', pfp: null, encryptionPublicKey: 'ENC' };

describe('AddServerDialog', () => {
  const view = useTestRoot();
  const onClose = vi.fn();
  const onAddServer = vi.fn<(entry: ServerEntry) => void>();

  beforeEach(() => {
    onClose.mockReset();
    onAddServer.mockReset();
  });

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  function show(open = true) {
    view.render(inKit(<AddServerDialog open={open} onClose={onClose} onAddServer={onAddServer} identity={IDENTITY} />));
  }

  const panel = () => dialogPanel()!;
  const text = () => panel().textContent ?? '';
  const input = (placeholder: string) => inputWithPlaceholder(panel(), placeholder)!;
  const button = (label: string) => buttonLabelled(panel(), label)!;

  async function fill(name: string, address: string) {
    await acting(() => typeInto(input('Server name...'), name));
    await acting(() => typeInto(input(ADDRESS_PLACEHOLDER), address));
  }

  async function add(name: string, address: string, route: (request: RecordedRequest) => Response | Promise<Response>) {
    const requests = stubFetch(route);
    show();
    await fill(name, address);
    await acting(() => button('Add Server').click());
    return requests;
  }

  it('starts at the details step with its texts, the name field focused', () => {
    show();
    expect(text()).toContain('Add a Server');
    expect(text()).toContain('Enter a name and the server address to connect.');
    expect(document.activeElement).toBe(input('Server name...'));
    expect(ADDRESS_PLACEHOLDER.startsWith('Address (e.g. ')).toBe(true);
    expect(ADDRESS_PLACEHOLDER).toMatch(/[a-z]+\.[a-z]+/);
    expect(ADDRESS_PLACEHOLDER).toMatch(/192\.168\.\d+\.\d+:\d+/);
    expect(button('Cancel')).not.toBeNull();
  });

  it('draws nothing while closed', () => {
    show(false);
    expect(dialogPanel()).toBeNull();
  });

  it('enables "Add Server" only with a name and an address', async () => {
    show();
    expect(button('Add Server').disabled).toBe(true);
    await acting(() => typeInto(input('Server name...'), '  '));
    await acting(() => typeInto(input(ADDRESS_PLACEHOLDER), 'chat.example.com'));
    expect(button('Add Server').disabled).toBe(true);
    await acting(() => typeInto(input('Server name...'), 'Home'));
    expect(button('Add Server').disabled).toBe(false);
  });

  it('joins, adds the server with a fresh id and the trimmed name, and closes', async () => {
    const requests = await add('  Home  ', 'http://chat.example.com/', () => jsonResponse({ status: 'active' }));
    expect(requests).toHaveLength(1);
    expect(requests[0]!.url).toBe('https://chat.example.com/join');
    expect(requests[0]!.headers.has('Authorization')).toBe(false);
    expect(bodyOf(requests[0]!)).toMatchObject({ publicKey: 'PUB', username: 'alice', signature: 'SIGNATURE' });
    expect(bodyOf(requests[0]!)).not.toHaveProperty('ownerToken');
    expect(onAddServer).toHaveBeenCalledTimes(1);
    const entry = onAddServer.mock.calls[0]![0];
    expect(entry).toEqual({ id: expect.stringMatching(/^[0-9a-f-]{36}$/), name: 'Home', url: 'https://chat.example.com' });
    expect(entry.pending).toBeUndefined();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('submits with Enter in the address field', async () => {
    const requests = stubFetch(() => jsonResponse({ status: 'active' }));
    show();
    await fill('Home', 'localhost:3000');
    await acting(() => pressEnter(input(ADDRESS_PLACEHOLDER)));
    expect(requests[0]!.url).toBe('http://localhost:3000/join');
    expect(onAddServer).toHaveBeenCalledTimes(1);
  });

  it('shows "Invalid server address." for an address that does not parse and sends nothing', async () => {
    const requests = await add('Home', 'my server.com', () => jsonResponse({ status: 'active' }));
    expect(alertText(panel())).toBe('Invalid server address.');
    expect(requests).toHaveLength(0);
    await acting(() => typeInto(input(ADDRESS_PLACEHOLDER), 'my-server.com'));
    expect(alertText(panel())).toBeNull();
  });

  it('shows a spinner while the request runs', async () => {
    const answer = deferred<Response>();
    await add('Home', 'chat.example.com', () => answer.promise);
    expect(button('Add Server').hasAttribute('data-loading')).toBe(true);
    expect(button('Add Server').disabled).toBe(true);
    await acting(() => answer.resolve(jsonResponse({ status: 'active' })));
    expect(onAddServer).toHaveBeenCalledTimes(1);
  });

  it('moves to the pending step on "awaiting_to_join" and adds the server as pending', async () => {
    await add('Home', 'chat.example.com', () => jsonResponse({ status: 'awaiting_to_join' }));
    expect(onAddServer).toHaveBeenCalledWith(expect.objectContaining({ name: 'Home', url: 'https://chat.example.com', pending: true }));
    expect(onClose).not.toHaveBeenCalled();
    expect(text()).toContain('Request Sent');
    expect(text()).toContain("You've been added to the waiting list for Home. An owner must approve your request.");
    await acting(() => button('Got it').click());
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the server\'s error text', () => jsonResponse({ error: 'Server is full' }, 403), 'Server is full'],
    ['"Could not join server." without one', () => jsonResponse({}, 500), 'Could not join server.'],
    ['the unreachable text for a body that is not JSON', () => new Response('Bad gateway', { status: 502 }), 'Could not reach the server. Check the address and try again.'],
    ['the unreachable text when the request fails', () => Promise.reject(new TypeError('Failed to fetch')), 'Could not reach the server. Check the address and try again.'],
    ['the ban text on a success status', () => jsonResponse({ status: 'banned', reason: 'spam' }), 'You are banned from this server: spam'],
    ['the ban text without a reason', () => jsonResponse({ status: 'banned' }), 'You are banned from this server.'],
    ['the denial text on a success status', () => jsonResponse({ status: 'denied' }), 'Your request to join this server was denied.'],
    ['the unexpected-answer text for an unknown status', () => jsonResponse({ status: 'later' }), 'Unexpected response from the server. Try again later.'],
    ['the unexpected-answer text for no status', () => jsonResponse({}), 'Unexpected response from the server. Try again later.'],
  ])('a failed join shows %s and adds nothing', async (_, route, expected) => {
    await add('Home', 'chat.example.com', route as () => Response);
    expect(alertText(panel())).toBe(expected);
    expect(onAddServer).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    expect(button('Add Server').disabled).toBe(false);
    expect(button('Add Server').hasAttribute('data-loading')).toBe(false);
  });

  describe('owner token', () => {
    async function reachTokenStep(claim: (request: RecordedRequest) => Response | Promise<Response>) {
      return add('My Server', '192.168.1.10:3000/', (request) => {
        const body = bodyOf(request) as { ownerToken?: string };
        if (body.ownerToken === undefined) return jsonResponse({ requiresToken: true, error: 'Owner token required' }, 403);
        return claim(request);
      });
    }

    it('asks for the token even when the answer is a failure', async () => {
      await reachTokenStep(() => jsonResponse({ status: 'active' }));
      expect(text()).toContain('Owner Token Required');
      expect(text()).toContain(
        'This server has no registered owner. Enter the token printed in the server terminal to claim ownership.',
      );
      expect(document.activeElement).toBe(input('Owner token...'));
      expect(alertText(panel())).toBeNull();
      expect(onAddServer).not.toHaveBeenCalled();
      expect(button('Claim Ownership').disabled).toBe(true);
    });

    it('claims with the trimmed token at the remembered address, adds the entry and closes', async () => {
      const requests = await reachTokenStep(() => jsonResponse({ status: 'active' }));
      await acting(() => typeInto(input('Owner token...'), '  secret  '));
      await acting(() => button('Claim Ownership').click());
      expect(requests).toHaveLength(2);
      expect(requests[1]!.url).toBe('http://192.168.1.10:3000/join');
      expect(bodyOf(requests[1]!)).toMatchObject({ ownerToken: 'secret', publicKey: 'PUB' });
      expect(onAddServer).toHaveBeenCalledWith({ id: expect.any(String), name: 'My Server', url: 'http://192.168.1.10:3000' });
      expect(onClose).toHaveBeenCalledTimes(1);
    });

    it('shows the refusal, clears it on typing, and claims with Enter', async () => {
      let attempt = 0;
      await reachTokenStep(() => (++attempt === 1 ? jsonResponse({}, 403) : jsonResponse({ error: 'Wrong token' }, 403)));
      await acting(() => typeInto(input('Owner token...'), 'guess'));
      await acting(() => button('Claim Ownership').click());
      expect(alertText(panel())).toBe('Invalid token.');
      await acting(() => typeInto(input('Owner token...'), 'guess2'));
      expect(alertText(panel())).toBeNull();
      await acting(() => pressEnter(input('Owner token...')));
      expect(alertText(panel())).toBe('Wrong token');
      expect(onAddServer).not.toHaveBeenCalled();
    });

    it('shows "Could not reach the server." when the claim fails to arrive', async () => {
      await reachTokenStep(() => Promise.reject(new TypeError('Failed to fetch')));
      await acting(() => typeInto(input('Owner token...'), 'secret'));
      await acting(() => button('Claim Ownership').click());
      expect(alertText(panel())).toBe('Could not reach the server.');
    });

    it('adds nothing when the claim is answered with a ban', async () => {
      await reachTokenStep(() => jsonResponse({ status: 'banned' }));
      await acting(() => typeInto(input('Owner token...'), 'secret'));
      await acting(() => button('Claim Ownership').click());
      expect(alertText(panel())).toBe('You are banned from this server.');
      expect(onAddServer).not.toHaveBeenCalled();
    });
  });

  it('forgets every field and the step when closed', async () => {
    await add('Home', 'chat.example.com', () => jsonResponse({ requiresToken: true }));
    await acting(() => typeInto(input('Owner token...'), 'secret'));
    await acting(() => button('Cancel').click());
    expect(onClose).toHaveBeenCalledTimes(1);
    // The parent keeps it open in this test, so the reset is visible at once.
    expect(text()).toContain('Add a Server');
    expect(input('Server name...').value).toBe('');
    expect(input(ADDRESS_PLACEHOLDER).value).toBe('');
  });

  it('drops an answer that arrives after the dialog was closed', async () => {
    const answer = deferred<Response>();
    await add('Home', 'chat.example.com', () => answer.promise);
    await acting(() => button('Cancel').click());
    await acting(() => answer.resolve(jsonResponse({ status: 'active' })));
    expect(onAddServer).not.toHaveBeenCalled();
    expect(text()).toContain('Add a Server');
  });
});
