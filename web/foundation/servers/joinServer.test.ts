// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bodyOf, jsonResponse, stubFetch } from '../testing/sessionTestKit';
import {
  CHECK_TOO_OFTEN,
  DENIED,
  INVALID_TOKEN,
  JOIN_FAILED,
  NOT_APPROVED_YET,
  REJOIN_TOO_FAST,
  UNEXPECTED_RESPONSE,
  UNREACHABLE,
  UNREACHABLE_CHECK_ADDRESS,
  bannedText,
  decideAdd,
  decideCheck,
  decideClaim,
  decideRejoin,
  sendJoinRequest,
  type JoinAnswer,
  type JoinResponse,
} from './joinServer';

vi.mock('../identity/identityCrypto', () => ({
  signJoinRequest: vi.fn(async (_key: unknown, publicKey: string, timestamp: string) => `signed(join:${publicKey}:${timestamp})`),
}));

const { signJoinRequest } = await import('../identity/identityCrypto');

const ok = (body: JoinResponse, httpStatus = 200): JoinAnswer => ({ kind: 'response', httpStatus, body });
const unparsable = (httpStatus: number): JoinAnswer => ({ kind: 'unparsable', httpStatus });
const network: JoinAnswer = { kind: 'network' };

describe('texts', () => {
  it('are exact', () => {
    expect(UNREACHABLE_CHECK_ADDRESS).toBe('Could not reach the server. Check the address and try again.');
    expect(UNREACHABLE).toBe('Could not reach the server.');
    expect(JOIN_FAILED).toBe('Could not join server.');
    expect(INVALID_TOKEN).toBe('Invalid token.');
    expect(UNEXPECTED_RESPONSE).toBe('Unexpected response from the server. Try again later.');
    expect(DENIED).toBe('Your request to join this server was denied.');
    expect(REJOIN_TOO_FAST).toBe("You're sending requests too quickly \u2014 wait a few minutes and try again.");
    expect(CHECK_TOO_OFTEN).toBe("You're checking too often \u2014 wait a few minutes and try again.");
    expect(NOT_APPROVED_YET).toBe("You haven't been approved yet. Try again later.");
    expect(bannedText('spam')).toBe('You are banned from this server: spam');
    expect(bannedText(undefined)).toBe('You are banned from this server.');
  });
});

describe('decideAdd', () => {
  it.each<[string, JoinAnswer, ReturnType<typeof decideAdd>]>([
    ['active', ok({ status: 'active' }), { kind: 'add' }],
    ['created (201) and active', ok({ status: 'active' }, 201), { kind: 'add' }],
    ['awaiting_to_join', ok({ status: 'awaiting_to_join' }), { kind: 'addPending' }],
    ['requiresToken on success', ok({ requiresToken: true }), { kind: 'askOwnerToken' }],
    ['requiresToken on a failure status', ok({ requiresToken: true, error: 'Owner token required' }, 403), { kind: 'askOwnerToken' }],
    ['a failure with an error text', ok({ error: 'Server full' }, 403), { kind: 'error', text: 'Server full' }],
    ['a failure without an error text', ok({}, 500), { kind: 'error', text: JOIN_FAILED }],
    ['a failure with an empty error text', ok({ error: '' }, 400), { kind: 'error', text: JOIN_FAILED }],
    ['429', ok({ error: 'Too many requests' }, 429), { kind: 'error', text: 'Too many requests' }],
    ['a non-JSON failure body', unparsable(502), { kind: 'error', text: UNREACHABLE_CHECK_ADDRESS }],
    ['a non-JSON success body', unparsable(200), { kind: 'error', text: UNREACHABLE_CHECK_ADDRESS }],
    ['a network failure', network, { kind: 'error', text: UNREACHABLE_CHECK_ADDRESS }],
    ['banned with a reason on success', ok({ status: 'banned', reason: 'spam' }), { kind: 'error', text: 'You are banned from this server: spam' }],
    ['banned without a reason on success', ok({ status: 'banned' }), { kind: 'error', text: 'You are banned from this server.' }],
    ['banned on a failure status', ok({ status: 'banned', reason: 'spam', error: 'Banned' }, 403), { kind: 'error', text: 'You are banned from this server: spam' }],
    ['denied on success', ok({ status: 'denied' }), { kind: 'error', text: DENIED }],
    ['denied on a failure status', ok({ status: 'denied', error: 'Denied' }, 403), { kind: 'error', text: DENIED }],
    ['success without a status', ok({}), { kind: 'error', text: UNEXPECTED_RESPONSE }],
    ['success with an unknown status', ok({ status: 'maybe' }), { kind: 'error', text: UNEXPECTED_RESPONSE }],
  ])('%s', (_, answer, expected) => {
    expect(decideAdd(answer)).toEqual(expected);
  });
});

describe('decideClaim', () => {
  it.each<[string, JoinAnswer, ReturnType<typeof decideClaim>]>([
    ['active', ok({ status: 'active' }), { kind: 'add' }],
    ['awaiting_to_join', ok({ status: 'awaiting_to_join' }), { kind: 'addPending' }],
    ['a wrong token with an error text', ok({ error: 'Wrong token' }, 403), { kind: 'error', text: 'Wrong token' }],
    ['a wrong token without an error text', ok({}, 403), { kind: 'error', text: INVALID_TOKEN }],
    ['a non-JSON body', unparsable(500), { kind: 'error', text: UNREACHABLE }],
    ['a network failure', network, { kind: 'error', text: UNREACHABLE }],
    ['banned', ok({ status: 'banned', reason: 'spam' }), { kind: 'error', text: 'You are banned from this server: spam' }],
    ['denied', ok({ status: 'denied' }), { kind: 'error', text: DENIED }],
    ['success without a status', ok({}), { kind: 'error', text: UNEXPECTED_RESPONSE }],
  ])('%s', (_, answer, expected) => {
    expect(decideClaim(answer)).toEqual(expected);
  });
});

describe('decideRejoin', () => {
  it.each<[string, JoinAnswer, ReturnType<typeof decideRejoin>]>([
    ['429 with a status', ok({ status: 'active' }, 429), { kind: 'error', text: REJOIN_TOO_FAST }],
    ['429 banned', ok({ status: 'banned', reason: 'spam' }, 429), { kind: 'error', text: REJOIN_TOO_FAST }],
    ['429 without JSON', unparsable(429), { kind: 'error', text: REJOIN_TOO_FAST }],
    ['banned with a reason', ok({ status: 'banned', reason: 'spam' }, 403), { kind: 'error', text: 'You are banned from this server: spam' }],
    ['banned without a reason', ok({ status: 'banned' }, 403), { kind: 'error', text: 'You are banned from this server.' }],
    ['banned with an empty reason', ok({ status: 'banned', reason: '' }), { kind: 'error', text: 'You are banned from this server.' }],
    ['denied', ok({ status: 'denied' }, 403), { kind: 'error', text: DENIED }],
    ['active', ok({ status: 'active' }), { kind: 'active' }],
    ['awaiting_to_join', ok({ status: 'awaiting_to_join' }), { kind: 'pending' }],
    ['an error without a status', ok({ error: 'Oops' }, 500), { kind: 'error', text: UNEXPECTED_RESPONSE }],
    ['a non-JSON body reads as empty', unparsable(200), { kind: 'error', text: UNEXPECTED_RESPONSE }],
    ['a network failure', network, { kind: 'error', text: UNREACHABLE }],
  ])('%s', (_, answer, expected) => {
    expect(decideRejoin(answer)).toEqual(expected);
  });
});

describe('decideCheck', () => {
  it.each<[string, JoinAnswer, ReturnType<typeof decideCheck>]>([
    ['active', ok({ status: 'active' }), { kind: 'approved' }],
    ['still waiting', ok({ status: 'awaiting_to_join' }), { kind: 'error', text: NOT_APPROVED_YET }],
    ['429', ok({ error: 'Too many' }, 429), { kind: 'error', text: CHECK_TOO_OFTEN }],
    ['banned', ok({ status: 'banned', reason: 'spam' }, 403), { kind: 'error', text: NOT_APPROVED_YET }],
    ['denied', ok({ status: 'denied' }), { kind: 'error', text: NOT_APPROVED_YET }],
    ['a non-JSON body', unparsable(200), { kind: 'error', text: UNREACHABLE }],
    ['a non-JSON 429', unparsable(429), { kind: 'error', text: UNREACHABLE }],
    ['a network failure', network, { kind: 'error', text: UNREACHABLE }],
  ])('%s', (_, answer, expected) => {
    expect(decideCheck(answer)).toEqual(expected);
  });
});

describe('sendJoinRequest', () => {
  const identity = { publicKey: 'PUB', username: 'alice', pfp: 'data:image/png;base64,AA', encryptionPublicKey: 'ENC' };

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2024-05-06T07:08:09.010Z'));
    vi.mocked(signJoinRequest).mockClear();
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('posts the signed request plainly to "<url>/join" and reads the JSON answer', async () => {
    const requests = stubFetch(() => jsonResponse({ status: 'active' }));
    const answer = await sendJoinRequest('https://chat.example.com', identity);
    expect(answer).toEqual({ kind: 'response', httpStatus: 200, body: { status: 'active' } });
    expect(requests).toHaveLength(1);
    const [request] = requests;
    expect(request!.url).toBe('https://chat.example.com/join');
    expect(request!.method).toBe('POST');
    expect(request!.headers.get('Content-Type')).toBe('application/json');
    expect(request!.headers.has('Authorization')).toBe(false);
    expect(bodyOf(request!)).toEqual({
      publicKey: 'PUB',
      username: 'alice',
      pfp: 'data:image/png;base64,AA',
      encryptionPublicKey: 'ENC',
      signature: 'signed(join:PUB:2024-05-06T07:08:09.010Z)',
      timestamp: '2024-05-06T07:08:09.010Z',
    });
    // The host holds the key: no key bytes are handed over.
    expect(signJoinRequest).toHaveBeenCalledWith(undefined, 'PUB', '2024-05-06T07:08:09.010Z');
  });

  it('adds the owner token when claiming, and sends a missing picture as null', async () => {
    const requests = stubFetch(() => jsonResponse({ error: 'Wrong token' }, 403));
    const answer = await sendJoinRequest('http://localhost:3000', { ...identity, pfp: undefined }, 'secret');
    expect(answer).toEqual({ kind: 'response', httpStatus: 403, body: { error: 'Wrong token' } });
    expect(bodyOf(requests[0]!)).toMatchObject({ ownerToken: 'secret', pfp: null });
  });

  it('reports a body that is not JSON with its status', async () => {
    stubFetch(() => new Response('<html>Bad gateway</html>', { status: 502 }));
    expect(await sendJoinRequest('https://chat.example.com', identity)).toEqual({ kind: 'unparsable', httpStatus: 502 });
  });

  it.each<[string, unknown, unknown]>([
    ['null', null, {}],
    ['[null]', [null], {}],
    ['a list of answers', [{ status: 'active' }], {}],
    ['fields of other kinds', { status: { s: 'active' }, error: ['x'], reason: 5, requiresToken: 'yes', extra: 1 }, { extra: 1 }],
    ['a banned answer with an object reason', { status: 'banned', reason: { text: 'x' } }, { status: 'banned' }],
  ])('reads a JSON body of %s only as far as it fits', async (_name, answer, body) => {
    stubFetch(() => jsonResponse(answer));
    expect(await sendJoinRequest('https://chat.example.com', identity)).toEqual({ kind: 'response', httpStatus: 200, body });
  });

  it('reports a failed request, and a signature the host refused, as a network failure', async () => {
    stubFetch(() => Promise.reject(new TypeError('Failed to fetch')));
    expect(await sendJoinRequest('https://chat.example.com', identity)).toEqual({ kind: 'network' });

    const requests = stubFetch(() => jsonResponse({ status: 'active' }));
    vi.mocked(signJoinRequest).mockRejectedValueOnce('no signing key loaded');
    expect(await sendJoinRequest('https://chat.example.com', identity)).toEqual({ kind: 'network' });
    expect(requests).toHaveLength(0);
  });
});
