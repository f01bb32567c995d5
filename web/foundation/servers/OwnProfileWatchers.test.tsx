import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSocketRegistryForTests } from '../session/socketRegistry';
import { fetchUserProfile } from '../session/userProfile';
import type { Identity, ServerEntry } from '../model';
import { FakeSocket } from '../testing/fakeSocket';
import { flush } from '../testing/rootTestKit';
import { bodyOf, installFakeSockets, jsonResponse, stubFetch, type RecordedRequest } from '../testing/sessionTestKit';
import { useTestRoot } from '../testing/testRoot';
import { forgetAnnouncedKeysForTests } from './encryptionKeyAnnouncement';
import { fieldWords, ownProfileNoticeText } from './ownProfileNotices';
import { resetOwnProfileWatchForTests } from './ownProfileWatch';
import { OwnProfileWatchers } from './OwnProfileWatchers';

const A = 'https://a.example';
const B = 'https://b.example';
const P = 'https://p.example';
const KEY = 'ZW5jcnlwdGlvbi1rZXktb2YtdGhlLWlkZW50aXR5IQ==';

const servers: ServerEntry[] = [
  { id: 'a', name: 'Alpha', url: A },
  { id: 'b', name: 'Bravo', url: B },
  { id: 'p', name: 'Pending', url: P, pending: true },
];

const identity: Identity = {
  publicKey: 'PUBKEY',
  username: 'Robin',
  pfp: null,
  encryptionPublicKey: KEY,
  servers,
  sessionTokens: {},
  favGifs: [],
};

/** Per server, what "/users/PUBKEY" answers. */
let stored: Record<string, Record<string, unknown>>;
let requests: RecordedRequest[];

beforeEach(() => {
  installFakeSockets({ [A]: 'tok', [B]: 'tok', [P]: 'tok' });
  resetOwnProfileWatchForTests();
  forgetAnnouncedKeysForTests();
  stored = {
    [A]: { username: 'Robin', pfp: null, encryptionPublicKey: KEY },
    [B]: { username: 'Robin', pfp: null, encryptionPublicKey: KEY },
  };
  requests = stubFetch((request) => {
    const server = new URL(request.url).origin;
    if (request.method === 'PATCH') Object.assign(stored[server]!, bodyOf(request));
    return jsonResponse(stored[server]);
  });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  resetSocketRegistryForTests();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('ownProfileNoticeText', () => {
  it.each([
    [['username'], 'name'],
    [['username', 'pfp'], 'name and picture'],
    [['username', 'pfp', 'encryptionPublicKey'], 'name, picture and encryption key'],
  ] as const)('%j -> %s', (fields, words) => {
    expect(fieldWords(fields)).toBe(words);
  });

  it('names the server by its name and address and says what was done', () => {
    const notice = { serverUrl: A, serverName: 'Alpha', fields: ['pfp' as const], restored: true };
    expect(ownProfileNoticeText(notice)).toEqual({
      title: 'Your profile was changed on Alpha (https://a.example)',
      body:
        'Alpha (https://a.example) shows a picture for you that this app did not set. Someone may have ' +
        'signed in there as you through another server you joined. Your own picture has been sent back to it.',
    });
    expect(ownProfileNoticeText({ ...notice, restored: false }).body).toMatch(
      /already sent back to it once and are not sent again; it still shows others\.$/,
    );
  });
});

describe('OwnProfileWatchers', () => {
  const view = useTestRoot();

  async function mount() {
    view.render(<OwnProfileWatchers identity={identity} servers={servers} />);
    await act(() => flush());
    for (const url of [A, B]) act(() => FakeSocket.latestFor(url).accept());
  }

  const noticeOf = (url: string) => view.container.querySelector(`[data-own-profile-notice="${url}"]`);
  const patchesTo = (url: string) => requests.filter((r) => r.method === 'PATCH' && r.url.startsWith(url)).map(bodyOf);

  it('checks the own profile once on every joined server and shows nothing while it matches', async () => {
    await mount();
    expect(requests.map((r) => `${r.method} ${r.url}`).sort()).toEqual([
      `GET ${A}/users/PUBKEY`,
      `GET ${B}/users/PUBKEY`,
    ]);
    expect(view.container.querySelector('[role="alert"]')).toBeNull();
  });

  it('warns about a server that renamed the user, puts the values back, and can be dismissed', async () => {
    await mount();
    stored[B]!.username = 'Mallory';
    await act(async () => {
      FakeSocket.latestFor(B).deliver({ type: 'PROFILE_UPDATED', publicKey: 'PUBKEY' });
      await flush();
    });

    expect(noticeOf(A)).toBeNull();
    expect(noticeOf(B)?.textContent).toContain('Your profile was changed on Bravo (https://b.example)');
    expect(patchesTo(B)).toEqual([{ username: 'Robin', pfp: null }, { encryptionPublicKey: KEY }]);

    const dismiss = noticeOf(B)!.querySelector('button')!;
    expect(dismiss.textContent).toBe('Dismiss');
    act(() => dismiss.click());
    expect(noticeOf(B)).toBeNull();
  });

  it('looks at the own profile answered to any lookup', async () => {
    await mount();
    stored[A]!.encryptionPublicKey = 'RVZJTA==';
    await act(async () => {
      await fetchUserProfile(A, 'PUBKEY');
      await flush();
    });
    expect(noticeOf(A)?.textContent).toContain('encryption key');
    expect(patchesTo(A)).toEqual([{ username: 'Robin', pfp: null }, { encryptionPublicKey: KEY }]);
  });
});
