// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../store/appStore';
import { fakeServer, resetStore, type Answer } from '../testing/rootTestKit';
import { testMember } from '../testing/testMember';
import { channelsCacheKey, membersCacheKey } from './serverCaches';
import { hydrateChannelsFromCache, loadReadState, loadServerData } from './serverLoaders';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../session/apiClient', () => ({ authedFetch: api.authedFetch }));

const A = 'https://a.example';
const PK = 'my-key';
const LONE = '\uD800';
const channel = { id: 'c1', name: 'general', type: 'text', groupId: 'g1', position: 0 };
const group = { id: 'g1', name: 'Text', position: 0 };
const member = testMember('k1', 'ann', { joinedAt: null });

function install(answers: Record<string, Answer>) {
  const server = fakeServer(answers);
  api.authedFetch.mockImplementation(server.authedFetch);
  vi.stubGlobal('fetch', server.plainFetch);
}

const state = () => useAppStore.getState();
const stored = (key: string) => localStorage.getItem(key);

beforeEach(() => {
  resetStore();
  localStorage.clear();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('loadServerData with answers that do not fit', () => {
  it.each<[string, Record<string, Answer>, { channels: unknown[]; groups: unknown[] }]>([
    ['[null] lists', { 'GET /channels': [null], 'GET /channel-groups': [null] }, { channels: [], groups: [] }],
    [
      'junk around fitting entries',
      {
        'GET /channels': [null, 1, 'c1', [channel], channel, { ...channel, id: `c${LONE}` }, { ...channel, id: 'c2', description: { a: 1 } }],
        'GET /channel-groups': [group, { id: {}, name: 'x', position: 0 }],
      },
      { channels: [channel, { ...channel, id: 'c2' }], groups: [group] },
    ],
  ])('%s: the store and its stored copy hold only what fits', async (_name, answers, expected) => {
    install(answers);
    await loadServerData(A, PK);
    expect(state().cache[A]?.channels ?? []).toEqual(expected.channels);
    expect(state().cache[A]?.channelGroups ?? []).toEqual(expected.groups);
    expect(JSON.parse(stored(channelsCacheKey(PK, A))!)).toEqual({ channels: expected.channels, channelGroups: expected.groups });
  });

  it('keeps the store as it was when the answers are not lists', async () => {
    state().setChannels(A, [channel as never]);
    install({ 'GET /channels': { channels: [] }, 'GET /channel-groups': null });
    await loadServerData(A, PK);
    expect(state().cache[A]?.channels).toEqual([channel]);
  });

  it('reads the other answers only as far as they fit', async () => {
    install({
      'GET /channels': [channel],
      'GET /(plain)': [null],
      'GET /server-settings': { showDeletedMessages: 'yes' },
      'GET /presence': { k1: 'online', k2: 'flying', k3: { a: 1 }, [`k${LONE}`]: 'online' },
      'GET /voice-state': { c1: { participants: [null, 'ann', 3], mutedIdentities: {} }, c2: null },
      'POST /voice-state/leave-all': {},
      'GET /me/permissions': { permissions: [null, 'send', {}], role: { name: 'admin' } },
      'GET /emojis': { version: '3', emojis: [null, { name: 'cat', url: '/cat.png' }, { name: {}, url: 1 }] },
    });
    await loadServerData(A, PK);
    const now = state();
    expect(now.cache[A]?.gifEnabled ?? false).toBe(false);
    expect(now.cache[A]?.showDeletedMessages).toBe(false);
    expect(now.presences).toEqual({ k1: 'online' });
    expect(now.cache[A]?.voiceParticipants.c1).toEqual(['ann']);
    expect(now.myPermissions[A]).toEqual(['send']);
    expect(now.customEmojis[A]?.list).toEqual([{ name: 'cat', url: '/cat.png' }]);
  });
});

describe('loadReadState', () => {
  it.each<[string, unknown, boolean, unknown]>([
    ['a list', [null], false, undefined],
    [
      'junk states',
      { c1: { unread: true, mentionCount: 2 }, c2: { unread: 'yes', mentionCount: 1 }, c3: null, c4: { unread: false, mentionCount: {} } },
      true,
      { c1: { unread: true, mentionCount: 2 } },
    ],
  ])('%s: only the states that fit reach the store', async (_name, answer, loaded, expected) => {
    state().setChannels(A, [channel, { ...channel, id: 'c2' }, { ...channel, id: 'c3' }, { ...channel, id: 'c4' }] as never);
    install({ 'GET /me/read-state': answer as Answer });
    await expect(loadReadState(A)).resolves.toBe(loaded);
    expect(state().readState[A]).toEqual(expected);
  });
});

describe('the stored copies at start', () => {
  it('prunes a poisoned channel and member copy, and shows what passes while the server fails', async () => {
    localStorage.setItem(
      channelsCacheKey(PK, A),
      JSON.stringify({ channels: [null, channel, { ...channel, id: `x${LONE}` }, { ...channel, id: 'c2', description: {} }], channelGroups: [null, group] }),
    );
    localStorage.setItem(membersCacheKey(PK, A), JSON.stringify([null, member, { ...member, username: {} }]));
    install({ 'GET /channels': () => new Response('down', { status: 500 }) });
    await hydrateChannelsFromCache(A, PK);
    await loadServerData(A, PK);

    const kept = { channels: [channel, { ...channel, id: 'c2' }], channelGroups: [group] };
    expect(state().cache[A]?.channels).toEqual(kept.channels);
    expect(state().cache[A]?.channelGroups).toEqual(kept.channelGroups);
    expect(JSON.parse(stored(channelsCacheKey(PK, A))!)).toEqual(kept);
    expect(JSON.parse(stored(membersCacheKey(PK, A))!)).toEqual([member]);
  });

  it.each([
    ['unreadable', '{oops', '{"channels":[],"channelGroups":[]}'],
    ['not an object', '[null]', '{"channels":[],"channelGroups":[]}'],
  ])('replaces an %s channel copy with empty lists', async (_name, text, rewritten) => {
    localStorage.setItem(channelsCacheKey(PK, A), text);
    await hydrateChannelsFromCache(A, PK);
    expect(stored(channelsCacheKey(PK, A))).toBe(rewritten);
    expect(state().cache[A]?.channels ?? []).toEqual([]);
  });

  it('leaves a copy that passes exactly as it was', async () => {
    const text = JSON.stringify({ channels: [{ position: 0, id: 'c1', name: 'general', type: 'text', groupId: 'g1', description: 'd', extra: [1] }], channelGroups: [group] });
    const members = JSON.stringify([member]);
    localStorage.setItem(channelsCacheKey(PK, A), text);
    localStorage.setItem(membersCacheKey(PK, A), members);
    const writes = vi.spyOn(Storage.prototype, 'setItem');
    await hydrateChannelsFromCache(A, PK);
    expect(writes).not.toHaveBeenCalled();
    expect(stored(channelsCacheKey(PK, A))).toBe(text);
    expect(JSON.stringify({ channels: state().cache[A]?.channels, channelGroups: state().cache[A]?.channelGroups })).toBe(text);
  });
});
