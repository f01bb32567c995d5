// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetApiClientForTests } from '../session/apiClient';
import type { ServerSocketMessage } from '../session/socketMessages';
import type { Identity, ServerEntry } from '../model';
import { bodyOf, installClient, jsonResponse, stubFetch, type RecordedRequest } from '../testing/sessionTestKit';
import { forgetAnnouncedKeysForTests } from './encryptionKeyAnnouncement';
import { useOwnProfileNotices } from './ownProfileNotices';
import {
  checkOwnProfile,
  handleOwnProfileEvent,
  reportOwnMemberRow,
  reportOwnProfile,
  resetOwnProfileWatchForTests,
  watchOwnProfileFor,
} from './ownProfileWatch';

const A = 'https://a.example';
const B = 'https://b.example';
const PIC = 'data:image/png;base64,iVBORw0KGgo=';
const KEY = 'ZW5jcnlwdGlvbi1rZXktb2YtdGhlLWlkZW50aXR5IQ==';

const servers: ServerEntry[] = [
  { id: 'a', name: 'Alpha', url: A },
  { id: 'b', name: 'Bravo', url: B, pending: true },
];

function identity(overrides: Partial<Identity> = {}): Identity {
  return {
    publicKey: 'PUBKEY',
    username: 'Robin',
    pfp: PIC,
    encryptionPublicKey: KEY,
    servers,
    sessionTokens: {},
    favGifs: [],
    ...overrides,
  };
}

/** What the server holds about the user; "/users/PUBKEY" answers it. */
let stored: Record<string, unknown>;
let requests: RecordedRequest[];

const patches = () => requests.filter((r) => r.method === 'PATCH').map((r) => [r.url, bodyOf(r)]);
const lookups = () => requests.filter((r) => r.method === 'GET');
const notices = () => useOwnProfileNotices.getState().notices;

function profileUpdated(fields: Record<string, unknown> = {}, publicKey = 'PUBKEY'): ServerSocketMessage {
  return { type: 'PROFILE_UPDATED', publicKey, ...fields } as unknown as ServerSocketMessage;
}

beforeEach(() => {
  resetApiClientForTests();
  resetOwnProfileWatchForTests();
  forgetAnnouncedKeysForTests();
  installClient({ [A]: 'tok-a', [B]: 'tok-b' });
  stored = { username: 'Robin', nickname: null, pfp: PIC, role: 'member', status: 'online' };
  requests = stubFetch((request) => {
    if (request.method === 'PATCH') {
      Object.assign(stored, bodyOf(request));
      return jsonResponse(stored);
    }
    return jsonResponse(stored);
  });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  watchOwnProfileFor(identity(), servers);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('a profile changed behind the user', () => {
  it('is warned about and put back once when an event names another name and key', async () => {
    await handleOwnProfileEvent(A, profileUpdated({ username: 'Mallory', encryptionPublicKey: 'EVIL' }));
    await vi.waitFor(() => expect(patches()).toHaveLength(2));

    expect(patches()).toEqual([
      [`${A}/profile`, { username: 'Robin', pfp: PIC }],
      [`${A}/profile`, { encryptionPublicKey: KEY }],
    ]);
    expect(notices()).toEqual([
      { serverUrl: A, serverName: 'Alpha', fields: ['username', 'encryptionPublicKey'], restored: true },
    ]);
    expect(lookups().map((r) => r.url)).toEqual([`${A}/users/PUBKEY`]);

    // The server goes on saying so: the warning again, no second correction.
    useOwnProfileNotices.getState().dismiss(A);
    await handleOwnProfileEvent(A, profileUpdated({ username: 'Mallory', encryptionPublicKey: 'EVIL' }));
    expect(patches()).toHaveLength(2);
    expect(notices()).toEqual([
      { serverUrl: A, serverName: 'Alpha', fields: ['username', 'encryptionPublicKey'], restored: false },
    ]);
  });

  it('is found by the check that follows a plain event, in the "/users" answer', async () => {
    stored.pfp = 'data:image/png;base64,R0lGODlh';
    await handleOwnProfileEvent(A, profileUpdated());
    await vi.waitFor(() => expect(patches()).toHaveLength(2));
    expect(patches()[0]).toEqual([`${A}/profile`, { username: 'Robin', pfp: PIC }]);
    expect(notices()[0]).toMatchObject({ serverUrl: A, fields: ['pfp'], restored: true });
    // The echo of the correction finds the right values.
    await handleOwnProfileEvent(A, profileUpdated());
    expect(patches()).toHaveLength(2);
  });

  it('is found in the own row of a member list', async () => {
    reportOwnMemberRow(A, 'PUBKEY', [
      { publicKey: 'OTHER', username: 'Pat', pfp: null },
      { publicKey: 'PUBKEY', username: 'Eve', avatarUrl: PIC },
    ]);
    await vi.waitFor(() => expect(patches()).toHaveLength(2));
    expect(notices()[0]).toMatchObject({ fields: ['username'] });
  });

  it('sends no picture the identity has not got, and no key it has not got', async () => {
    resetOwnProfileWatchForTests();
    watchOwnProfileFor(identity({ pfp: null, encryptionPublicKey: '' }), servers);
    reportOwnProfile(A, 'PUBKEY', { username: 'Robin', pfp: PIC });
    await vi.waitFor(() => expect(patches()).toHaveLength(1));
    expect(patches()).toEqual([[`${A}/profile`, { username: 'Robin', pfp: null }]]);
  });
});

describe('reports left alone', () => {
  it.each<[string, () => unknown]>([
    ['another user\'s event', () => handleOwnProfileEvent(A, profileUpdated({ username: 'Mallory' }, 'OTHER'))],
    ['another user\'s profile', () => reportOwnProfile(A, 'OTHER', { username: 'Mallory' })],
    ['a server the user has not joined', () => reportOwnProfile('https://c.example', 'PUBKEY', { username: 'Mallory' })],
    ['a server still pending', () => reportOwnProfile(B, 'PUBKEY', { username: 'Mallory' })],
    ['a member list without the user', () => reportOwnMemberRow(A, 'PUBKEY', [{ publicKey: 'OTHER', username: 'Mallory' }])],
    ['a member list that is no list', () => reportOwnMemberRow(A, 'PUBKEY', { publicKey: 'PUBKEY', username: 'Mallory' })],
    ['another event about the user', () => handleOwnProfileEvent(A, { type: 'STATUS_CHANGED', publicKey: 'PUBKEY', username: 'M' } as unknown as ServerSocketMessage)],
    ['the user\'s own values', () => reportOwnProfile(A, 'PUBKEY', { username: 'Robin', pfp: PIC, encryptionPublicKey: KEY })],
  ])('%s', async (_name, report) => {
    await report();
    expect(notices()).toEqual([]);
    expect(patches()).toEqual([]);
  });

  it('takes the name the user just gave for the user\'s own while it reaches the servers', () => {
    watchOwnProfileFor(identity({ username: 'Robin Hood' }), servers);
    reportOwnProfile(A, 'PUBKEY', { username: 'Robin' });
    reportOwnProfile(A, 'PUBKEY', { username: 'Robin Hood' });
    expect(notices()).toEqual([]);
  });

  it('forgets the warning of a server the user left', () => {
    reportOwnProfile(A, 'PUBKEY', { username: 'Mallory' });
    watchOwnProfileFor(identity(), servers);
    expect(notices()).toHaveLength(1);
    watchOwnProfileFor(identity(), servers.slice(1));
    expect(notices()).toEqual([]);
  });

  it('forgets the warnings when another identity is installed', () => {
    reportOwnProfile(A, 'PUBKEY', { username: 'Mallory' });
    expect(notices()).toHaveLength(1);
    watchOwnProfileFor(identity({ publicKey: 'NEWKEY' }), servers);
    expect(notices()).toEqual([]);
  });
});

describe('checkOwnProfile', () => {
  it('folds the checks asked for while one runs into one more', async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => {
      release = resolve;
    });
    requests = stubFetch(async () => {
      await gate;
      return jsonResponse(stored);
    });
    const first = checkOwnProfile(A);
    void checkOwnProfile(A);
    void checkOwnProfile(A);
    release();
    await first;
    expect(requests.map((r) => r.url)).toEqual([`${A}/users/PUBKEY`, `${A}/users/PUBKEY`]);
  });

  it('asks nothing of a server that is not joined, and stays quiet when the server fails', async () => {
    await checkOwnProfile(B);
    expect(requests).toEqual([]);
    requests = stubFetch(() => jsonResponse({ error: 'down' }, 500));
    await checkOwnProfile(A);
    requests = stubFetch(() => {
      throw new TypeError('offline');
    });
    await expect(checkOwnProfile(A)).resolves.toBeUndefined();
    expect(notices()).toEqual([]);
  });
});
