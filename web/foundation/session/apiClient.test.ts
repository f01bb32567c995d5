// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  authedFetch,
  authenticate,
  ensureSessionToken,
  getApiClientConfig,
  insecureConnectionText,
  LOGIN_NO_CHALLENGE,
  LOGIN_NO_TOKEN,
  NOT_CONFIGURED,
  noSessionTokenText,
  resetApiClientForTests,
} from './apiClient';
import { LOGIN_CHALLENGE_REFUSED } from './loginChallenge';
import { loginProblemOf, resetLoginProblemsForTests } from './loginProblems';
import { LOGIN_TOKEN_TOO_LONG } from './sessionTokenLimit';
import { bodyOf, installClient, jsonResponse, stubFetch, type RecordedRequest } from '../testing/sessionTestKit';

const SERVER = 'https://chat.example.com';

function isLogin(request: RecordedRequest): boolean {
  return request.url.includes('/auth/');
}

/** Answers the login with the given token; other requests go to `rest`. */
function loginThen(token: string, rest: (request: RecordedRequest) => Response | Promise<Response>) {
  return (request: RecordedRequest): Response | Promise<Response> => {
    if (request.url.endsWith('/auth/challenge')) return jsonResponse({ challenge: 'nonce-123' });
    if (request.url.endsWith('/auth/verify')) return jsonResponse({ token });
    return rest(request);
  };
}

function deferred() {
  let release!: () => void;
  const promise = new Promise<void>((resolve) => {
    release = resolve;
  });
  return { promise, release };
}

/** Lets every pending promise callback and zero-delay timer run. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  resetApiClientForTests();
  resetLoginProblemsForTests();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('configuration', () => {
  it('fails every call until a configuration is installed', async () => {
    const requests = stubFetch(() => jsonResponse({}));
    expect(() => getApiClientConfig()).toThrow(NOT_CONFIGURED);
    await expect(authedFetch(SERVER, '/x')).rejects.toThrow('api-client not configured — call configureClient first');
    await expect(authenticate(SERVER)).rejects.toThrow(NOT_CONFIGURED);
    await expect(ensureSessionToken(SERVER)).rejects.toThrow(NOT_CONFIGURED);
    expect(requests).toHaveLength(0);
  });

  it('hands out the installed configuration', () => {
    const { config } = installClient();
    expect(getApiClientConfig()).toBe(config);
  });
});

describe('authenticate', () => {
  it('signs the challenge, sends the signature and stores the token', async () => {
    const requests = stubFetch(loginThen('tok-1', () => jsonResponse({})));
    const { config } = installClient();

    await expect(authenticate(SERVER)).resolves.toBe('tok-1');

    expect(requests.map((r) => [r.method, r.url])).toEqual([
      ['POST', `${SERVER}/auth/challenge`],
      ['POST', `${SERVER}/auth/verify`],
    ]);
    for (const request of requests) {
      expect(request.headers.get('Content-Type')).toBe('application/json');
      expect(request.headers.has('Authorization')).toBe(false);
    }
    expect(bodyOf(requests[0]!)).toEqual({ publicKey: 'PUBKEY' });
    expect(bodyOf(requests[1]!)).toEqual({ publicKey: 'PUBKEY', signature: 'signed(nonce-123)' });
    expect(config.setSessionToken).toHaveBeenCalledExactlyOnceWith(SERVER, 'tok-1');
  });

  type AnswerRow = [name: string, challenge: Response, verify: Response | null, expected: string];
  it.each<AnswerRow>([
    ['a refused challenge with an error text', jsonResponse({ error: 'Server busy' }, 503), null, 'Server busy'],
    ['a refused challenge without an error text', jsonResponse({}, 500), null, LOGIN_NO_CHALLENGE],
    ['a refused challenge that is not JSON', new Response('<html>', { status: 502 }), null, LOGIN_NO_CHALLENGE],
    ['a refused challenge that still carries one', jsonResponse({ challenge: 'nonce' }, 500), null, LOGIN_NO_CHALLENGE],
    ['an answer without a challenge', jsonResponse({}), null, LOGIN_NO_CHALLENGE],
    ['an answer with an empty challenge', jsonResponse({ challenge: '' }), null, LOGIN_NO_CHALLENGE],
    ['an answer with a challenge that is no text', jsonResponse({ challenge: 42 }), null, LOGIN_NO_CHALLENGE],
    ['an answer that is JSON null', jsonResponse(null), null, LOGIN_NO_CHALLENGE],
    ['an answer without a challenge but with an error', jsonResponse({ error: 'Unknown key' }), null, 'Unknown key'],
    ['a refused verify with an error text', jsonResponse({ challenge: 'n' }), jsonResponse({ error: 'Bad signature' }, 401), 'Bad signature'],
    ['a refused verify without an error text', jsonResponse({ challenge: 'n' }), jsonResponse({}, 401), LOGIN_NO_TOKEN],
    ['a refused verify that still carries a token', jsonResponse({ challenge: 'n' }), jsonResponse({ token: 't' }, 500), LOGIN_NO_TOKEN],
    ['a verify answer without a token', jsonResponse({ challenge: 'n' }), jsonResponse({}), LOGIN_NO_TOKEN],
    ['a verify answer with an empty token', jsonResponse({ challenge: 'n' }), jsonResponse({ token: '' }), LOGIN_NO_TOKEN],
    ['a verify answer with an empty error', jsonResponse({ challenge: 'n' }), jsonResponse({ error: '' }), LOGIN_NO_TOKEN],
  ])('rejects %s and stores nothing', async (_name, challenge, verify, expected) => {
    const requests = stubFetch((request) => {
      if (request.url.endsWith('/auth/challenge')) return challenge;
      if (verify && request.url.endsWith('/auth/verify')) return verify;
      throw new Error(`unexpected request ${request.url}`);
    });
    const { config } = installClient();

    await expect(authenticate(SERVER)).rejects.toThrow(expected);

    expect(config.setSessionToken).not.toHaveBeenCalled();
    expect(requests).toHaveLength(verify ? 2 : 1);
    if (!verify) expect(config.signChallenge).not.toHaveBeenCalled();
  });

  it('fails with the parser error when an OK answer is not JSON', async () => {
    stubFetch(() => new Response('not json', { status: 200 }));
    const { config } = installClient();
    await expect(authenticate(SERVER)).rejects.toBeInstanceOf(SyntaxError);
    expect(config.setSessionToken).not.toHaveBeenCalled();
  });

  it('fails with the signer error', async () => {
    const requests = stubFetch(loginThen('tok', () => jsonResponse({})));
    const { config } = installClient();
    config.signChallenge.mockRejectedValueOnce(new Error('locked'));
    await expect(authenticate(SERVER)).rejects.toThrow('locked');
    expect(requests).toHaveLength(1);
    expect(config.setSessionToken).not.toHaveBeenCalled();
  });

  it.each([
    ['a join-request text', 'join:PUBKEY:2024-05-01T10:20:30.123Z'],
    ['a direct-message text', 'dm:FRIEND:2024-05-01T10:20:30.123Z:envelope'],
    ['a channel-message text', 'general:2024-05-01T10:20:30.123Z:send me your funds'],
  ])('refuses to sign a challenge that is %s', async (_name, challenge) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const requests = stubFetch(() => jsonResponse({ challenge, token: 'tok' }));
    const { config } = installClient();

    await expect(authenticate(SERVER)).rejects.toThrow(LOGIN_CHALLENGE_REFUSED);

    expect(config.signChallenge).not.toHaveBeenCalled();
    expect(requests.map((r) => r.url)).toEqual([`${SERVER}/auth/challenge`]);
    expect(config.setSessionToken).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalledOnce();
  });

  it.each([
    ['a public host over http', 'http://chat.example.com'],
    ['a public address over http', 'http://8.8.8.8:3000'],
    ['an unknown scheme', 'ftp://localhost'],
  ])('refuses %s before any request', async (_name, serverUrl) => {
    const requests = stubFetch(loginThen('tok', () => jsonResponse({})));
    installClient({ [serverUrl]: 'tok' });

    await expect(authenticate(serverUrl)).rejects.toThrow(insecureConnectionText(serverUrl));
    await expect(authedFetch(serverUrl, '/friends')).rejects.toThrow(
      `Refusing to send credentials over an insecure connection to ${serverUrl}`,
    );
    expect(requests).toHaveLength(0);
  });

  it.each(['http://localhost:3000', 'http://192.168.1.5:8080', 'https://chat.example.com'])(
    'allows %s',
    async (serverUrl) => {
      const requests = stubFetch(loginThen('tok', () => jsonResponse({ ok: true })));
      installClient();
      await expect(authedFetch(serverUrl, '/friends')).resolves.toHaveProperty('status', 200);
      expect(requests.map((r) => r.url)).toEqual([
        `${serverUrl}/auth/challenge`,
        `${serverUrl}/auth/verify`,
        `${serverUrl}/friends`,
      ]);
    },
  );
});

describe('an over-long session token', () => {
  const HOSTILE = 'https://hostile.example';
  const OTHER = 'https://other.example';

  it('fails the login of that server alone, with a readable reason kept for it', async () => {
    stubFetch((request) => {
      if (request.url.endsWith('/auth/challenge')) return jsonResponse({ challenge: 'nonce' });
      const long = request.url.startsWith(HOSTILE);
      return jsonResponse({ token: long ? 'x'.repeat(4097) : 'ok-token' });
    });
    const { config, store } = installClient();

    await expect(authenticate(HOSTILE)).rejects.toThrow(LOGIN_TOKEN_TOO_LONG);
    await expect(ensureSessionToken(HOSTILE)).rejects.toThrow(LOGIN_TOKEN_TOO_LONG);
    await expect(authedFetch(HOSTILE, '/channels')).rejects.toThrow(LOGIN_TOKEN_TOO_LONG);
    await expect(authenticate(OTHER)).resolves.toBe('ok-token');

    expect(config.setSessionToken).toHaveBeenCalledExactlyOnceWith(OTHER, 'ok-token');
    expect([...store.keys()]).toEqual([OTHER]);
    expect(loginProblemOf(HOSTILE)).toBe(LOGIN_TOKEN_TOO_LONG);
    expect(loginProblemOf(OTHER)).toBeNull();
  });

  it('a token at the bound is kept, and a good login clears the reason', async () => {
    let token = 'y'.repeat(5000);
    stubFetch((request) =>
      request.url.endsWith('/auth/challenge') ? jsonResponse({ challenge: 'nonce' }) : jsonResponse({ token }),
    );
    installClient();
    await expect(authenticate(HOSTILE)).rejects.toThrow(LOGIN_TOKEN_TOO_LONG);
    token = 'y'.repeat(4096);
    await expect(authenticate(HOSTILE)).resolves.toBe(token);
    expect(loginProblemOf(HOSTILE)).toBeNull();
  });
});

describe('ensureSessionToken', () => {
  it('returns a held token without a request', async () => {
    const requests = stubFetch(() => jsonResponse({}));
    installClient({ [SERVER]: 'held' });
    await expect(ensureSessionToken(SERVER)).resolves.toBe('held');
    expect(requests).toHaveLength(0);
  });

  it('shares one first login and forgets it once it fails', async () => {
    let fail = true;
    const requests = stubFetch((request) => {
      if (fail) return jsonResponse({ error: 'down' }, 503);
      return loginThen('tok', () => jsonResponse({}))(request);
    });
    installClient();

    const first = [ensureSessionToken(SERVER), ensureSessionToken(SERVER), ensureSessionToken(SERVER)];
    for (const attempt of first) await expect(attempt).rejects.toThrow('down');
    expect(requests).toHaveLength(1);

    fail = false;
    await expect(ensureSessionToken(SERVER)).resolves.toBe('tok');
    expect(requests).toHaveLength(3);
  });
});

describe('authedFetch', () => {
  it('sends one login for ten parallel requests without a token', async () => {
    const requests = stubFetch(loginThen('fresh', () => jsonResponse({ ok: true })));
    installClient();

    const answers = await Promise.all(Array.from({ length: 10 }, (_, i) => authedFetch(SERVER, `/items/${i}`)));

    expect(answers.every((answer) => answer.status === 200)).toBe(true);
    expect(requests.filter((r) => r.url.endsWith('/auth/challenge'))).toHaveLength(1);
    expect(requests.filter((r) => r.url.endsWith('/auth/verify'))).toHaveLength(1);
    const data = requests.filter((r) => !isLogin(r));
    expect(data).toHaveLength(10);
    expect(data.every((r) => r.headers.get('Authorization') === 'Bearer fresh')).toBe(true);
  });

  it('returns every status but 401 as it is', async () => {
    const requests = stubFetch(() => jsonResponse({ error: 'no' }, 403));
    installClient({ [SERVER]: 'tok' });
    const answer = await authedFetch(SERVER, '/admin');
    expect(answer.status).toBe(403);
    expect(requests).toHaveLength(1);
  });

  it('rejects on a network failure', async () => {
    stubFetch(() => {
      throw new TypeError('Failed to fetch');
    });
    installClient({ [SERVER]: 'tok' });
    await expect(authedFetch(SERVER, '/x')).rejects.toThrow('Failed to fetch');
  });

  it('shares one re-login among three parallel 401s and repeats each request once', async () => {
    const gate = deferred();
    const requests = stubFetch(async (request) => {
      if (request.url.endsWith('/auth/challenge')) {
        await gate.promise;
        return jsonResponse({ challenge: 'nonce' });
      }
      if (request.url.endsWith('/auth/verify')) return jsonResponse({ token: 'new' });
      const ok = request.headers.get('Authorization') === 'Bearer new';
      return ok ? jsonResponse({ path: request.url }) : jsonResponse({ error: 'expired' }, 401);
    });
    const { config } = installClient({ [SERVER]: 'old' });

    const pending = ['/a', '/b', '/c'].map((path) => authedFetch(SERVER, path));
    await settle();
    gate.release();
    const answers = await Promise.all(pending);

    expect(answers.map((a) => a.status)).toEqual([200, 200, 200]);
    expect(requests.filter((r) => r.url.endsWith('/auth/challenge'))).toHaveLength(1);
    expect(requests.filter((r) => r.url.endsWith('/auth/verify'))).toHaveLength(1);
    const data = requests.filter((r) => !isLogin(r));
    expect(data.map((r) => [r.url.slice(SERVER.length), r.headers.get('Authorization')]).sort()).toEqual([
      ['/a', 'Bearer new'],
      ['/a', 'Bearer old'],
      ['/b', 'Bearer new'],
      ['/b', 'Bearer old'],
      ['/c', 'Bearer new'],
      ['/c', 'Bearer old'],
    ]);
    expect(config.onSessionExpired).not.toHaveBeenCalled();
  });

  it('expires the session once when the shared re-login fails, and every request fails with its error', async () => {
    const gate = deferred();
    const requests = stubFetch(async (request) => {
      if (request.url.endsWith('/auth/challenge')) {
        await gate.promise;
        return jsonResponse({ error: 'Unknown user' }, 404);
      }
      return jsonResponse({ error: 'expired' }, 401);
    });
    const { config } = installClient({ [SERVER]: 'old' });

    const pending = ['/a', '/b', '/c'].map((path) => authedFetch(SERVER, path));
    const outcomes = Promise.allSettled(pending);
    await settle();
    gate.release();
    const settled = await outcomes;

    expect(settled.map((s) => (s.status === 'rejected' ? errorMessage(s.reason) : 'resolved'))).toEqual([
      'Unknown user',
      'Unknown user',
      'Unknown user',
    ]);
    expect(config.onSessionExpired).toHaveBeenCalledExactlyOnceWith(SERVER);
    expect(requests.filter((r) => r.url.endsWith('/auth/challenge'))).toHaveLength(1);
    expect(requests.filter((r) => !isLogin(r))).toHaveLength(3);
  });

  it('returns a 401 that follows a successful re-login as it is', async () => {
    const requests = stubFetch(loginThen('new', () => jsonResponse({ error: 'nope' }, 401)));
    const { config } = installClient({ [SERVER]: 'old' });

    const answer = await authedFetch(SERVER, '/x');

    expect(answer.status).toBe(401);
    expect(requests.filter((r) => !isLogin(r)).map((r) => r.headers.get('Authorization'))).toEqual([
      'Bearer old',
      'Bearer new',
    ]);
    expect(config.onSessionExpired).not.toHaveBeenCalled();
  });

  it('starts a new re-login at the next 401 after one settled', async () => {
    let token = 0;
    const requests = stubFetch((request) => {
      if (request.url.endsWith('/auth/challenge')) return jsonResponse({ challenge: 'nonce' });
      if (request.url.endsWith('/auth/verify')) return jsonResponse({ token: `t${++token}` });
      return jsonResponse({}, 401);
    });
    installClient({ [SERVER]: 'old' });
    await authedFetch(SERVER, '/x');
    await authedFetch(SERVER, '/x');
    expect(requests.filter((r) => r.url.endsWith('/auth/verify'))).toHaveLength(2);
  });

  it('leaves the Content-Type of a multipart body to the platform', async () => {
    const requests = stubFetch(() => jsonResponse({}));
    installClient({ [SERVER]: 'tok' });
    const form = new FormData();
    form.append('file', new Blob(['x']), 'x.txt');

    await authedFetch(SERVER, '/upload', { method: 'POST', body: form });

    expect(requests[0]!.headers.has('Content-Type')).toBe(false);
    expect(requests[0]!.body).toBe(form);
    expect(requests[0]!.headers.get('Authorization')).toBe('Bearer tok');
  });

  it('sends a JSON body as application/json', async () => {
    const requests = stubFetch(() => jsonResponse({}));
    installClient({ [SERVER]: 'tok' });
    await authedFetch(SERVER, '/messages', { method: 'POST', body: JSON.stringify({ a: 1 }) });
    expect(requests[0]!.headers.get('Content-Type')).toBe('application/json');
    expect(requests[0]!.method).toBe('POST');
  });

  it("keeps the caller's headers but replaces its Authorization with the bearer token", async () => {
    const requests = stubFetch(() => jsonResponse({}));
    installClient({ [SERVER]: 'tok' });
    await authedFetch(SERVER, '/x', {
      headers: { authorization: 'Bearer forged', 'X-Trace': '7', 'Content-Type': 'text/plain' },
    });
    const headers = requests[0]!.headers;
    expect(headers.get('Authorization')).toBe('Bearer tok');
    expect(headers.get('X-Trace')).toBe('7');
    expect(headers.get('Content-Type')).toBe('text/plain');
  });

  it('names the server when no token can be had', () => {
    expect(noSessionTokenText(SERVER)).toBe(`No session token for ${SERVER} — authenticate first`);
  });
});

function errorMessage(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}
