// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { createAppStore } from './appStore';
import { boundedReadState, firstEntries, readStateEntryOf, setBounded, STORE_LIMITS } from './limits';
import type { Channel, ServerMember } from '../model';

const S = 'https://a.example';

describe('setBounded', () => {
  it.each([
    { name: 'a new key below the bound is added', record: { a: 1 }, key: 'b', max: 2, expected: { a: 1, b: 2 } },
    { name: 'a new key at the bound is refused', record: { a: 1, b: 1 }, key: 'c', max: 2, expected: { a: 1, b: 1 } },
    { name: 'a known key at the bound is updated', record: { a: 1, b: 1 }, key: 'b', max: 2, expected: { a: 1, b: 2 } },
  ])('$name', ({ record, key, max, expected }) => {
    expect(setBounded(record as Record<string, number>, key, 2, max)).toEqual(expected);
  });

  it('a refused key gives back the same record, so nothing re-renders', () => {
    const record = { a: 1 };
    expect(setBounded(record, 'b', 2, 1)).toBe(record);
  });
});

describe('firstEntries', () => {
  it('keeps the first entries in key order', () => {
    expect(firstEntries({ a: 1, b: 2, c: 3 }, 2)).toEqual({ a: 1, b: 2 });
  });
});

describe('readStateEntryOf', () => {
  it.each([
    { value: { unread: true, mentionCount: 3 }, expected: { unread: true, mentionCount: 3 } },
    { value: { unread: 'yes', mentionCount: -4 }, expected: { unread: false, mentionCount: 0 } },
    { value: { unread: true, mentionCount: 2.7 }, expected: { unread: true, mentionCount: 2 } },
    { value: { unread: true, mentionCount: 1e12 }, expected: { unread: true, mentionCount: STORE_LIMITS.mentionCount } },
    { value: { mentionCount: Number.NaN }, expected: { unread: false, mentionCount: 0 } },
    { value: 'junk', expected: { unread: false, mentionCount: 0 } },
    { value: null, expected: { unread: false, mentionCount: 0 } },
  ])('$value', ({ value, expected }) => {
    expect(readStateEntryOf(value)).toEqual(expected);
  });
});

describe('boundedReadState', () => {
  it('keeps at most one entry per channel a server may hold', () => {
    const answer = Object.fromEntries(Array.from({ length: 10_000 }, (_, i) => [`c${i}`, { unread: true, mentionCount: 1 }]));
    const kept = boundedReadState(answer);
    expect(Object.keys(kept)).toHaveLength(STORE_LIMITS.channelsPerServer);
    expect(kept.c0).toEqual({ unread: true, mentionCount: 1 });
  });
});

describe('the store under a flood from one server', () => {
  let store = createAppStore();
  beforeEach(() => {
    localStorage.clear();
    store = createAppStore();
  });
  const state = () => store.getState();
  const many = (n: number) => Array.from({ length: n }, (_, i) => `k${i}`);

  it.each([
    {
      name: 'read state',
      flood: () => {
        state().setReadState(S, Object.fromEntries(many(STORE_LIMITS.channelsPerServer - 5).map((id) => [id, { unread: false, mentionCount: 0 }])));
        many(50).map((id) => `new-${id}`).forEach((id) => state().incrementUnread(S, id, true));
      },
      size: () => Object.keys(state().readState[S] ?? {}).length,
      cap: STORE_LIMITS.channelsPerServer,
    },
    {
      name: 'channels',
      flood: () => state().setChannels(S, many(5_000).map((id, position): Channel => ({ id, name: id, type: 'text', position }))),
      size: () => state().cache[S]!.channels.length,
      cap: STORE_LIMITS.channelsPerServer,
    },
    {
      name: 'voice rooms',
      flood: () => many(STORE_LIMITS.voiceRoomsPerServer + 50).forEach((id) => state().setVoiceParticipants(S, id, ['a'])),
      size: () => Object.keys(state().cache[S]!.voiceParticipants).length,
      cap: STORE_LIMITS.voiceRoomsPerServer,
    },
    {
      name: 'names in one voice room',
      flood: () => state().setVoiceParticipants(S, 'v', many(5_000)),
      size: () => state().cache[S]!.voiceParticipants.v!.length,
      cap: STORE_LIMITS.namesPerVoiceRoom,
    },
    {
      name: 'voice mute state',
      flood: () => {
        const names = many(STORE_LIMITS.namesPerVoiceRoom + 50);
        many(STORE_LIMITS.voiceRoomsPerServer + 50).forEach((id) => state().setVoiceMuteState(S, id, names, names));
      },
      size: () => Object.keys(state().cache[S]!.voiceMuteState).length,
      cap: STORE_LIMITS.voiceRoomsPerServer,
    },
    {
      name: 'presences, one by one',
      flood: () => {
        store.setState({ presences: Object.fromEntries(many(STORE_LIMITS.presences - 2).map((key) => [key, 'online'])) });
        ['n1', 'n2', 'n3', 'n4'].forEach((key) => state().setPresence(key, 'away'));
      },
      size: () => Object.keys(state().presences).length,
      cap: STORE_LIMITS.presences,
    },
    {
      name: 'presences, as a snapshot',
      flood: () => state().setPresences(Object.fromEntries(many(STORE_LIMITS.presences + 500).map((key) => [key, 'online']))),
      size: () => Object.keys(state().presences).length,
      cap: STORE_LIMITS.presences,
    },
    {
      name: 'profile versions',
      flood: () => {
        store.setState({ profileVersions: Object.fromEntries(many(STORE_LIMITS.profileVersions - 2).map((key) => [key, 1])) });
        ['n1', 'n2', 'n3', 'n4'].forEach((key) => state().bumpProfileVersion(key));
      },
      size: () => Object.keys(state().profileVersions).length,
      cap: STORE_LIMITS.profileVersions,
    },
    {
      name: 'incoming friend requests',
      flood: () =>
        many(STORE_LIMITS.friendRequestsPerServer + 50).forEach((id) =>
          state().addIncomingFriendRequest(S, {
            id,
            requesterId: id,
            requesterUsername: id,
            requesterPfp: null,
            requesterEncryptionPublicKey: '',
            createdAt: 't',
            serverUrl: S,
          }),
        ),
      size: () => state().incomingFriendRequests[S]!.length,
      cap: STORE_LIMITS.friendRequestsPerServer,
    },
  ])('$name stay within their bound', ({ flood, size, cap }) => {
    flood();
    expect(size()).toBe(cap);
  });

  it.each([
    {
      name: 'custom emojis, in memory and stored',
      flood: () => state().setCustomEmojis(S, 'v1', many(5_000).map((name) => ({ name }) as never)),
      size: () => Math.max(state().customEmojis[S]!.list.length, JSON.parse(localStorage.getItem('emoji-cache')!)[S].list.length),
      cap: STORE_LIMITS.customEmojisPerServer,
    },
    {
      name: 'roles',
      flood: () => state().setRoles(S, many(5_000).map((id) => ({ id }) as never)),
      size: () => state().roles[S]!.length,
      cap: STORE_LIMITS.rolesPerServer,
    },
  ])('$name stay within their bound', ({ flood, size, cap }) => {
    flood();
    expect(size()).toBe(cap);
  });

  it('members appended by the server stay within their bound', () => {
    const member = (publicKey: string) => ({ publicKey }) as ServerMember;
    state().setMembers(S, many(STORE_LIMITS.membersPerServer).map(member));
    state().appendMember(S, member('one-more'));
    expect(state().members[S]).toHaveLength(STORE_LIMITS.membersPerServer);
  });

  it('a known channel keeps counting once the read state is full', () => {
    state().setReadState(S, Object.fromEntries(many(STORE_LIMITS.channelsPerServer).map((id) => [id, { unread: false, mentionCount: 0 }])));
    state().incrementUnread(S, 'k0', true);
    state().incrementUnread(S, 'new', true);
    expect(state().readState[S]!.k0).toEqual({ unread: true, mentionCount: 1 });
    expect(state().readState[S]!.new).toBeUndefined();
  });

  it('a friends cache entry without a public key is dropped when read', () => {
    localStorage.setItem('friends-cache', JSON.stringify([{ username: 'no key' }, { publicKey: '' }, 7, { publicKey: 'alice', username: 'Alice' }]));
    expect(createAppStore().getState().friends.map((f) => f.publicKey)).toEqual(['alice']);
  });
});
