// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readCacheSync, writeCache } from '../store/cache';
import { resetApiClientForTests } from './apiClient';
import { installClient, jsonResponse, stubFetch } from '../testing/sessionTestKit';
import {
  fetchUserProfile,
  invalidateUserProfile,
  observeUserProfileAnswers,
  PAGE_PROFILES_LIMIT,
  PROFILE_MAX_AGE_MS,
  type UserProfile,
} from './userProfile';

const A = 'https://a.example.com';
const B = 'https://b.example.com';
const NOW = 1_700_000_000_000;

const alice: UserProfile = { username: 'alice', nickname: 'Al', pfp: null, role: 'admin', status: 'online' };

let keyCounter = 0;
/** A fresh key per test, so the page's cache of one test does not answer the next. */
function freshKey(): string {
  keyCounter += 1;
  return `KEY${keyCounter}`;
}

function persist(publicKey: string, entry: unknown): void {
  writeCache(`user:${publicKey}`, typeof entry === 'string' ? entry : JSON.stringify(entry));
}

beforeEach(() => {
  resetApiClientForTests();
  installClient({ [A]: 'tok-a', [B]: 'tok-b' });
  localStorage.clear();
  vi.spyOn(Date, 'now').mockReturnValue(NOW);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('fetchUserProfile', () => {
  it('fetches, keeps and persists the profile with its server', async () => {
    const key = freshKey();
    const requests = stubFetch(() => jsonResponse(alice));

    await expect(fetchUserProfile(A, key)).resolves.toEqual(alice);
    await expect(fetchUserProfile(A, key)).resolves.toEqual(alice);

    expect(requests).toHaveLength(1);
    expect(requests[0]!.url).toBe(`${A}/users/${key}`);
    expect(requests[0]!.headers.get('Authorization')).toBe('Bearer tok-a');
    expect(JSON.parse(readCacheSync(`user:${key}`)!)).toEqual({ user: alice, cachedAt: NOW, serverUrl: A });
  });

  it('tells observers every answer a server gives, and not the remembered ones', async () => {
    const key = freshKey();
    stubFetch(() => jsonResponse(alice));
    const seen: unknown[][] = [];
    const broken = observeUserProfileAnswers(() => {
      throw new Error('a broken observer');
    });
    const stop = observeUserProfileAnswers((...args) => seen.push(args));

    await expect(fetchUserProfile(A, key)).resolves.toEqual(alice);
    await fetchUserProfile(A, key);
    stop();
    broken();
    await fetchUserProfile(B, key);

    expect(seen).toEqual([[A, key, alice]]);
  });

  it('escapes the key in the path', async () => {
    const requests = stubFetch(() => jsonResponse(alice));
    await fetchUserProfile(A, 'a+b/c?d#e');
    expect(requests[0]!.url).toBe(`${A}/users/a%2Bb%2Fc%3Fd%23e`);
  });

  it('keeps profiles apart per server', async () => {
    const key = freshKey();
    const onB: UserProfile = { ...alice, nickname: 'Ally', role: 'member' };
    const requests = stubFetch((request) => jsonResponse(request.url.startsWith(A) ? alice : onB));

    await expect(fetchUserProfile(A, key)).resolves.toEqual(alice);
    await expect(fetchUserProfile(B, key)).resolves.toEqual(onB);
    await expect(fetchUserProfile(A, key)).resolves.toEqual(alice);
    await expect(fetchUserProfile(B, key)).resolves.toEqual(onB);

    expect(requests.map((r) => r.url)).toEqual([`${A}/users/${key}`, `${B}/users/${key}`]);
  });

  type StoredRow = [name: string, entry: unknown, used: boolean];
  it.each<StoredRow>([
    ['a fresh entry of the same server', { user: alice, cachedAt: NOW - 1000, serverUrl: A }, true],
    ['an entry exactly 7 days old', { user: alice, cachedAt: NOW - PROFILE_MAX_AGE_MS, serverUrl: A }, true],
    ['an entry 7 days and 1 ms old', { user: alice, cachedAt: NOW - PROFILE_MAX_AGE_MS - 1, serverUrl: A }, false],
    ['an entry of another server', { user: alice, cachedAt: NOW, serverUrl: B }, false],
    ['an entry without a server', { user: alice, cachedAt: NOW }, false],
    ['an entry without a time', { user: alice, serverUrl: A }, false],
    ['an entry without a profile', { cachedAt: NOW, serverUrl: A }, false],
    ['an empty entry', '', false],
    ['an unreadable entry', '{not json', false],
    ['an entry whose name is an object', { user: { ...alice, username: { x: 1 } }, cachedAt: NOW, serverUrl: A }, false],
    ['an entry that is a list', { user: [alice], cachedAt: NOW, serverUrl: A }, false],
  ])('%s is used: %s', async (_name, entry, used) => {
    const key = freshKey();
    persist(key, entry);
    const fetched: UserProfile = { ...alice, username: 'from-server' };
    const requests = stubFetch(() => jsonResponse(fetched));

    const profile = await fetchUserProfile(A, key);

    expect(profile).toEqual(used ? alice : fetched);
    expect(requests).toHaveLength(used ? 0 : 1);
  });

  it('leaves out fields of the wrong kind of a profile it keeps', async () => {
    const key = freshKey();
    stubFetch(() => jsonResponse({ ...alice, pfp: { src: 'x' }, role: ['admin'], extra: 1 }));
    await expect(fetchUserProfile(A, key)).resolves.toEqual({ username: 'alice', nickname: 'Al', status: 'online', extra: 1 });
  });

  it('keeps a persisted profile in memory once read', async () => {
    const key = freshKey();
    persist(key, { user: alice, cachedAt: NOW, serverUrl: A });
    const requests = stubFetch(() => jsonResponse(alice));
    await fetchUserProfile(A, key);
    localStorage.clear();
    await expect(fetchUserProfile(A, key)).resolves.toEqual(alice);
    expect(requests).toHaveLength(0);
  });

  it.each([
    ['a refusal', () => jsonResponse({ error: 'no such user' }, 404)],
    ['an answer that is not JSON', () => new Response('oops')],
    ['an answer that is no object', () => jsonResponse('alice')],
    ['an answer that is [null]', () => jsonResponse([null])],
    ['a profile whose name is an object', () => jsonResponse({ ...alice, username: { first: 'a' } })],
    [
      'a network failure',
      () => {
        throw new TypeError('Failed to fetch');
      },
    ],
  ])('gives null and caches nothing on %s', async (_name, answer) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const key = freshKey();
    const requests = stubFetch(answer);

    await expect(fetchUserProfile(A, key)).resolves.toBeNull();
    await expect(fetchUserProfile(A, key)).resolves.toBeNull();

    expect(requests).toHaveLength(2);
    expect(readCacheSync(`user:${key}`)).toBeNull();
  });

  it('gives null for a server reached over plain http', async () => {
    const requests = stubFetch(() => jsonResponse(alice));
    await expect(fetchUserProfile('http://chat.example.com', freshKey())).resolves.toBeNull();
    expect(requests).toHaveLength(0);
  });
});

describe('invalidateUserProfile', () => {
  it('forgets the profile on every server and empties the persisted entry', async () => {
    const key = freshKey();
    const other = freshKey();
    const requests = stubFetch(() => jsonResponse(alice));
    await fetchUserProfile(A, key);
    await fetchUserProfile(B, key);
    await fetchUserProfile(A, other);
    expect(requests).toHaveLength(3);

    invalidateUserProfile(key);

    expect(readCacheSync(`user:${key}`)).toBe('');
    await fetchUserProfile(A, key);
    await fetchUserProfile(B, key);
    await fetchUserProfile(A, other);
    expect(requests.map((r) => r.url).slice(3)).toEqual([`${A}/users/${key}`, `${B}/users/${key}`]);
  });

  it('leaves nothing in storage for users it never stored', () => {
    const before = localStorage.length;
    for (let i = 0; i < 1_000; i++) invalidateUserProfile(`made-up-${i}`);
    expect(localStorage.length).toBe(before);
  });
});

describe('the page cache of profiles', () => {
  it(`keeps at most ${PAGE_PROFILES_LIMIT} users, forgetting the longest-held first`, async () => {
    const requests = stubFetch(() => jsonResponse(alice));
    const first = freshKey();
    await fetchUserProfile(A, first);
    // Storage would answer too: only the page cache is under test here.
    localStorage.clear();
    for (let i = 0; i < PAGE_PROFILES_LIMIT; i++) await fetchUserProfile(A, `${first}-${i}`);
    localStorage.clear();
    const count = requests.length;
    await fetchUserProfile(A, `${first}-${PAGE_PROFILES_LIMIT - 1}`);
    expect(requests).toHaveLength(count);
    await fetchUserProfile(A, first);
    expect(requests).toHaveLength(count + 1);
  });
});
