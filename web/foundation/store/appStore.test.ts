// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mulberry32 } from '../testing/seededRandom';
import { testMember } from '../testing/testMember';
import { createAppStore, loadCachedDirectMessages, type AppState, type AppStore } from './appStore';
import { STORE_LIMITS } from './limits';
import { DEFAULT_KEYBINDINGS, formatKeyBinding } from './keyBindings';
import {
  channelKey,
  normalizeRoleDisplay,
  type ChannelMessages,
  type ChatMessage,
  type DirectMessage,
  type Friend,
  type Reaction,
  type ServerMember,
} from '../model';

const NOW = 1_700_000_000_000;

function msg(id: number, extra: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id,
    content: `message ${id}`,
    roomId: 'general',
    senderId: 'alice',
    senderName: 'Alice',
    timestamp: new Date(id).toISOString(),
    ...extra,
  };
}

function dm(id: string): DirectMessage {
  return {
    id,
    senderId: 'me',
    recipientId: 'bob',
    content: `hi ${id}`,
    timestamp: '2024-01-01T00:00:00.000Z',
    signature: 'sig',
  };
}

function friend(publicKey: string, extra: Partial<Friend> = {}): Friend {
  return {
    publicKey,
    username: publicKey,
    pfp: null,
    encryptionPublicKey: 'enc-1',
    relayServerUrl: 'https://relay.example',
    since: '2024-01-01T00:00:00.000Z',
    safetyNumberVerified: false,
    crossServerKeyMismatch: false,
    ...extra,
  };
}

function member(publicKey: string, extra: Partial<ServerMember> = {}): ServerMember {
  return testMember(publicKey, publicKey, { joinedAt: null, ...extra });
}

/**
 * Puts a wrapper around the test storage in place of the global one, so single methods can fail
 * or be counted (the environment's storage cannot be spied on directly and restored).
 */
function stubStorage(overrides: Partial<Pick<Storage, 'getItem' | 'setItem'>>) {
  const real = localStorage;
  const wrapper = {
    getItem: (key: string) => real.getItem(key),
    setItem: (key: string, value: string) => real.setItem(key, value),
    removeItem: (key: string) => real.removeItem(key),
    key: (index: number) => real.key(index),
    clear: () => real.clear(),
    get length() {
      return real.length;
    },
    ...overrides,
  };
  vi.stubGlobal('localStorage', wrapper);
  return real;
}

const failing = () => {
  throw new Error('storage unavailable');
};

/** Runs `act` and reports whether the state object changed and how often subscribers woke. */
function observe(store: AppStore, act: (s: AppState) => void) {
  const before = store.getState();
  const listener = vi.fn();
  const unsubscribe = store.subscribe(listener);
  act(before);
  unsubscribe();
  return { before, after: store.getState(), calls: listener.mock.calls.length };
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('persisted fields at creation', () => {
  it('empty storage gives the defaults', () => {
    const s = createAppStore().getState();
    expect(s.activeServerUrl).toBeNull();
    expect(s.micEnabled).toBe(true);
    expect(s.deafened).toBe(false);
    expect(s.appFont).toBe('inter');
    expect(s.sendOnEnter).toBe(false);
    expect(s.motionPreference).toBe('smooth');
    expect(s.keyBindings).toEqual(DEFAULT_KEYBINDINGS);
    expect(Object.keys(s.keyBindings)).toHaveLength(6);
    expect(s.collapsedGroupIds).toEqual({});
    expect(s.customEmojis).toEqual({});
    expect(s.friends).toEqual([]);
    expect(s.micDeviceId).toBeNull();
    expect(s.bottomPanelHeight).toBe(0);
  });

  it('writes nothing at creation', () => {
    const setItem = vi.fn();
    stubStorage({ setItem });
    createAppStore();
    expect(setItem).not.toHaveBeenCalled();
  });

  it.each<[string, string, keyof AppState, unknown]>([
    ['active-server-url', 'https://chat.example', 'activeServerUrl', 'https://chat.example'],
    ['active-server-url', '', 'activeServerUrl', null],
    ['voice-mic-enabled', 'false', 'micEnabled', false],
    ['voice-mic-enabled', 'no', 'micEnabled', true],
    ['voice-mic-enabled', 'FALSE', 'micEnabled', true],
    ['voice-deafened', 'true', 'deafened', true],
    ['voice-deafened', 'yes', 'deafened', false],
    ['send-on-enter', 'true', 'sendOnEnter', true],
    ['send-on-enter', '1', 'sendOnEnter', false],
    ['app-font', 'poppins', 'appFont', 'poppins'],
    ['motion-preference', 'snappy', 'motionPreference', 'snappy'],
    ['motion-preference', 'bouncy', 'motionPreference', 'smooth'],
  ])('%s = %j gives %s = %j', (key, text, field, expected) => {
    localStorage.setItem(key, text);
    expect(createAppStore().getState()[field]).toEqual(expected);
  });

  it('uses a stored key-binding map as it is, leaving missing actions unbound', () => {
    const stored = { 'channel:prev': DEFAULT_KEYBINDINGS['channel:prev'], 'channel:next': null };
    localStorage.setItem('key-bindings', JSON.stringify(stored));
    const { keyBindings } = createAppStore().getState();
    expect(keyBindings).toEqual(stored);
    expect(keyBindings['history:back']).toBeUndefined();
    expect(formatKeyBinding(keyBindings['history:back'])).toBe('Unbound');
  });

  it.each<[string, keyof AppState, unknown]>([
    ['key-bindings', 'keyBindings', DEFAULT_KEYBINDINGS],
    ['collapsed-group-ids', 'collapsedGroupIds', {}],
    ['emoji-cache', 'customEmojis', {}],
    ['friends-cache', 'friends', []],
  ])('unreadable JSON under %s gives the default and stays stored', (key, field, fallback) => {
    localStorage.setItem(key, '{not json');
    expect(createAppStore().getState()[field]).toEqual(fallback);
    expect(localStorage.getItem(key)).toBe('{not json');
  });

  it('reads the JSON-persisted maps and lists', () => {
    localStorage.setItem('collapsed-group-ids', JSON.stringify({ s: ['g1'] }));
    localStorage.setItem('emoji-cache', JSON.stringify({ s: { version: 'v1', list: [] } }));
    localStorage.setItem('friends-cache', JSON.stringify([friend('bob')]));
    const s = createAppStore().getState();
    expect(s.collapsedGroupIds).toEqual({ s: ['g1'] });
    expect(s.customEmojis).toEqual({ s: { version: 'v1', list: [] } });
    expect(s.friends).toEqual([friend('bob')]);
  });

  it('a storage that throws on read gives the defaults', () => {
    localStorage.setItem('voice-mic-enabled', 'false');
    stubStorage({ getItem: failing });
    const s = createAppStore().getState();
    expect(s.micEnabled).toBe(true);
    expect(s.keyBindings).toEqual(DEFAULT_KEYBINDINGS);
  });
});

describe('persisted writes', () => {
  it.each<[string, (s: AppState) => void, string, string]>([
    ['setActiveServerUrl(url)', (s) => s.setActiveServerUrl('https://a'), 'active-server-url', 'https://a'],
    ['setActiveServerUrl(null)', (s) => s.setActiveServerUrl(null), 'active-server-url', ''],
    [
      'setActiveServer',
      (s) => s.setActiveServer({ id: '1', name: 'A', url: 'https://a' }),
      'active-server-url',
      'https://a',
    ],
    ['setMicEnabled', (s) => s.setMicEnabled(false), 'voice-mic-enabled', 'false'],
    ['setDeafened', (s) => s.setDeafened(true), 'voice-deafened', 'true'],
    ['setAppFont', (s) => s.setAppFont('outfit'), 'app-font', 'outfit'],
    ['setSendOnEnter', (s) => s.setSendOnEnter(true), 'send-on-enter', 'true'],
    ['setMotionPreference', (s) => s.setMotionPreference('snappy'), 'motion-preference', 'snappy'],
    [
      'setKeyBindings',
      (s) => s.setKeyBindings({ 'channel:prev': null }),
      'key-bindings',
      '{"channel:prev":null}',
    ],
  ])('%s writes its key', (_name, act, key, text) => {
    const store = createAppStore();
    act(store.getState());
    expect(localStorage.getItem(key)).toBe(text);
  });

  it('a write survives a restart', () => {
    createAppStore().getState().setMicEnabled(false);
    expect(createAppStore().getState().micEnabled).toBe(false);
  });

  it('writes before the state changes', () => {
    const store = createAppStore();
    let storedWhenNotified: string | null = null;
    store.subscribe(() => {
      storedWhenNotified = localStorage.getItem('send-on-enter');
    });
    store.getState().setSendOnEnter(true);
    expect(storedWhenNotified).toBe('true');
  });

  it('a storage error on write keeps the state changed, and a lost write of the user\'s own data is logged', () => {
    const store = createAppStore();
    const real = stubStorage({ setItem: failing });
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const s = store.getState();
    expect(() => {
      s.setMicEnabled(false);
      s.setFriends([friend('bob')]);
      s.toggleGroupCollapsed('srv', 'g1');
      s.appendDirectMessage('bob', dm('1'));
    }).not.toThrow();
    const after = store.getState();
    expect(after.micEnabled).toBe(false);
    expect(after.friends).toHaveLength(1);
    expect(after.collapsedGroupIds).toEqual({ srv: ['g1'] });
    expect(after.dmCache.bob?.messages).toHaveLength(1);
    expect(real.getItem('voice-mic-enabled')).toBeNull();
    expect(error.mock.calls.map(([line]) => String(line).match(/^Could not save "([^"]+)"/)?.[1])).toEqual(['voice-mic-enabled', 'collapsed-group-ids']);
  });

  it('toggleGroupCollapsed appends then removes and persists the whole map', () => {
    const store = createAppStore();
    store.getState().toggleGroupCollapsed('a', 'g1');
    store.getState().toggleGroupCollapsed('b', 'g2');
    store.getState().toggleGroupCollapsed('a', 'g3');
    expect(store.getState().collapsedGroupIds).toEqual({ a: ['g1', 'g3'], b: ['g2'] });
    store.getState().toggleGroupCollapsed('a', 'g1');
    expect(store.getState().collapsedGroupIds).toEqual({ a: ['g3'], b: ['g2'] });
    expect(JSON.parse(localStorage.getItem('collapsed-group-ids')!)).toEqual({ a: ['g3'], b: ['g2'] });
  });

  it('setCustomEmojis persists the whole map', () => {
    const store = createAppStore();
    store.getState().setCustomEmojis('a', 'v1', [{ name: 'cat', url: 'u1' }]);
    store.getState().setCustomEmojis('b', 'v2', []);
    const expected = { a: { version: 'v1', list: [{ name: 'cat', url: 'u1' }] }, b: { version: 'v2', list: [] } };
    expect(store.getState().customEmojis).toEqual(expected);
    expect(JSON.parse(localStorage.getItem('emoji-cache')!)).toEqual(expected);
  });
});

describe('per-server cache', () => {
  it('setters replace one sub-field and keep the others', () => {
    const store = createAppStore();
    const s = store.getState();
    const channels = [{ id: 'c1', name: 'general', type: 'text' as const, position: 0 }];
    s.setChannels('a', channels);
    s.setGifEnabled('a', true);
    s.setShowDeletedMessages('a', true);
    s.setChannelGroups('a', [{ id: 'g', name: 'G', position: 0 }]);
    const entry = store.getState().cache.a!;
    expect(entry.channels).toBe(channels);
    expect(entry).toMatchObject({ gifEnabled: true, showDeletedMessages: true });
    expect(entry.channelGroups).toEqual([{ id: 'g', name: 'G', position: 0 }]);
  });

  it('setVoiceParticipants stores a sorted copy', () => {
    const store = createAppStore();
    const names = ['zoe', 'Adam', 'émile', 'bob'];
    store.getState().setVoiceParticipants('a', 'v1', names);
    const stored = store.getState().cache.a!.voiceParticipants.v1!;
    expect(stored).toEqual([...names].sort((x, y) => x.localeCompare(y)));
    expect(stored).not.toBe(names);
    expect(names).toEqual(['zoe', 'Adam', 'émile', 'bob']);
  });

  it('setVoiceMuteState stores muted and deafened for the channel', () => {
    const store = createAppStore();
    store.getState().setVoiceMuteState('a', 'v1', ['x'], ['y']);
    expect(store.getState().cache.a!.voiceMuteState).toEqual({ v1: { muted: ['x'], deafened: ['y'] } });
  });

  it.each<[string, (s: AppState) => void]>([
    ['setChannels', (s) => s.setChannels('b', [])],
    ['setVoiceParticipants', (s) => s.setVoiceParticipants('b', 'v', ['n'])],
    ['setMembers', (s) => s.setMembers('b', [member('k')])],
    ['setRoles', (s) => s.setRoles('b', [])],
    ['markChannelRead', (s) => s.markChannelRead('b', 'c')],
    ['addIncomingFriendRequest', (s) => s.addIncomingFriendRequest('b', {
      id: 'r', requesterId: 'x', requesterUsername: 'x', requesterPfp: null,
      requesterEncryptionPublicKey: '', createdAt: '', serverUrl: 'b',
    })],
  ])('%s on another server keeps the first server\'s entries by reference', (_name, act) => {
    const store = createAppStore();
    const s = store.getState();
    s.setChannels('a', []);
    s.setMembers('a', [member('k')]);
    s.setRoles('a', []);
    s.markChannelRead('a', 'c');
    s.setIncomingFriendRequests('a', []);
    const before = store.getState();
    act(before);
    const after = store.getState();
    expect(after.cache.a).toBe(before.cache.a);
    expect(after.members.a).toBe(before.members.a);
    expect(after.roles.a).toBe(before.roles.a);
    expect(after.readState.a).toBe(before.readState.a);
    expect(after.incomingFriendRequests.a).toBe(before.incomingFriendRequests.a);
    expect(after.messageCache).toBe(before.messageCache);
  });
});

describe('messageCache', () => {
  const key = channelKey('https://a', 'c1');

  it('channelKey joins server and channel with two colons', () => {
    expect(channelKey('https://a', 'c1')).toBe('https://a::c1');
  });

  it('initChannel creates an empty entry', () => {
    const store = createAppStore();
    store.getState().initChannel(key);
    expect(store.getState().messageCache[key]).toEqual({ messages: [], lastFetched: 0 });
  });

  it('setChannelMessages replaces the entry and drops history flags', () => {
    const store = createAppStore();
    store.getState().setViewingHistory(key, true);
    store.getState().setChannelMessages(key, [msg(1)]);
    expect(store.getState().messageCache[key]).toEqual({ messages: [msg(1)], lastFetched: NOW });
  });

  it('replaceChannelMessages keeps lastFetched and flags, or sets now when new', () => {
    const store = createAppStore();
    store.getState().replaceChannelMessages(key, [msg(1)]);
    expect(store.getState().messageCache[key]).toEqual({ messages: [msg(1)], lastFetched: NOW });
    store.getState().setViewingHistory(key, true);
    vi.setSystemTime(NOW + 5000);
    store.getState().replaceChannelMessages(key, [msg(2)]);
    expect(store.getState().messageCache[key]).toEqual({
      messages: [msg(2)],
      lastFetched: NOW,
      viewingHistory: true,
      newMessagesWhileAway: 0,
    });
  });

  it('appendMessage appends, keeps lastFetched and drops the history flags', () => {
    const store = createAppStore();
    store.getState().initChannel(key);
    store.getState().setViewingHistory(key, true);
    store.getState().incrementNewMessagesWhileAway(key);
    store.getState().appendMessage(key, msg(1));
    expect(store.getState().messageCache[key]).toEqual({ messages: [msg(1)], lastFetched: 0 });
    store.getState().appendMessage('other', msg(2));
    expect(store.getState().messageCache.other).toEqual({ messages: [msg(2)], lastFetched: NOW });
  });

  it('updateMessage swaps the message with that id; patchMessage merges', () => {
    const store = createAppStore();
    store.getState().setChannelMessages(key, [msg(1), msg(2)]);
    store.getState().updateMessage(key, 1, msg(10, { content: 'confirmed' }));
    store.getState().patchMessage(key, 2, { editedAt: 'later', content: 'edited' });
    const [first, second] = store.getState().messageCache[key]!.messages;
    expect(first).toEqual(msg(10, { content: 'confirmed' }));
    expect(second).toEqual({ ...msg(2), editedAt: 'later', content: 'edited' });
  });

  it.each([
    [true, 3, 3],
    [false, 3, 0],
  ])('setViewingHistory(%s) with %i waiting leaves %i', (flag, waiting, expected) => {
    const store = createAppStore();
    store.getState().initChannel(key);
    for (let i = 0; i < waiting; i++) store.getState().incrementNewMessagesWhileAway(key);
    store.getState().setViewingHistory(key, flag);
    expect(store.getState().messageCache[key]).toMatchObject({
      viewingHistory: flag,
      newMessagesWhileAway: expected,
    });
  });

  it('setViewingHistory creates a missing entry', () => {
    const store = createAppStore();
    store.getState().setViewingHistory(key, true);
    expect(store.getState().messageCache[key]).toEqual({
      messages: [],
      lastFetched: NOW,
      viewingHistory: true,
      newMessagesWhileAway: 0,
    });
  });

  it('an action on one channel keeps the other channel entries and messages by reference', () => {
    const store = createAppStore();
    store.getState().setChannelMessages('x', [msg(1)]);
    store.getState().setChannelMessages(key, [msg(1), msg(2)]);
    const before = store.getState().messageCache;
    store.getState().patchMessage(key, 2, { content: 'new' });
    const after = store.getState().messageCache;
    expect(after.x).toBe(before.x);
    expect(after[key]!.messages[0]).toBe(before[key]!.messages[0]);
  });

  describe('updateMessageReaction', () => {
    const reactions = (store: AppStore): Reaction[] | undefined =>
      store.getState().messageCache[key]!.messages[0]!.reactions;

    function seeded() {
      const store = createAppStore();
      store.getState().setChannelMessages(key, [msg(1)]);
      return store;
    }

    it('adding twice for the same user counts once', () => {
      const store = seeded();
      store.getState().updateMessageReaction(key, 1, '👍', 'u1', 'add');
      const { before, after, calls } = observe(store, (s) =>
        s.updateMessageReaction(key, 1, '👍', 'u1', 'add'),
      );
      expect(reactions(store)).toEqual([{ emoji: '👍', count: 1, users: ['u1'] }]);
      expect(after).toBe(before);
      expect(calls).toBe(0);
    });

    it('a second user raises the count; new emojis append in order of first use', () => {
      const store = seeded();
      const s = store.getState();
      s.updateMessageReaction(key, 1, '👍', 'u1', 'add');
      s.updateMessageReaction(key, 1, ':cat:', 'u1', 'add');
      s.updateMessageReaction(key, 1, '👍', 'u2', 'add');
      expect(reactions(store)).toEqual([
        { emoji: '👍', count: 2, users: ['u1', 'u2'] },
        { emoji: ':cat:', count: 1, users: ['u1'] },
      ]);
    });

    it('past the bound of distinct reactions a new emoji is not kept; known ones still count', () => {
      const store = seeded();
      const s = store.getState();
      for (let i = 0; i < STORE_LIMITS.reactionsPerMessage; i++) s.updateMessageReaction(key, 1, `e${i}`, 'u1', 'add');
      s.updateMessageReaction(key, 1, 'one too many', 'u1', 'add');
      s.updateMessageReaction(key, 1, 'e0', 'u2', 'add');
      expect(reactions(store)).toHaveLength(STORE_LIMITS.reactionsPerMessage);
      expect(reactions(store)![0]).toEqual({ emoji: 'e0', count: 2, users: ['u1', 'u2'] });
    });

    it('removal by a user who did not react changes nothing', () => {
      const store = seeded();
      store.getState().updateMessageReaction(key, 1, '👍', 'u1', 'add');
      const { before, after, calls } = observe(store, (s) =>
        s.updateMessageReaction(key, 1, '👍', 'u2', 'remove'),
      );
      expect(after).toBe(before);
      expect(calls).toBe(0);
    });

    it('removing the last user drops the reaction', () => {
      const store = seeded();
      const s = store.getState();
      s.updateMessageReaction(key, 1, '👍', 'u1', 'add');
      s.updateMessageReaction(key, 1, '🎉', 'u1', 'add');
      s.updateMessageReaction(key, 1, '👍', 'u1', 'remove');
      expect(reactions(store)).toEqual([{ emoji: '🎉', count: 1, users: ['u1'] }]);
    });

    it('removal also sweeps out other reactions with a count of zero or less', () => {
      const store = createAppStore();
      store.getState().setChannelMessages(key, [
        msg(1, {
          reactions: [
            { emoji: 'a', count: 0, users: [] },
            { emoji: 'b', count: 2, users: ['u1', 'u2'] },
          ],
        }),
      ]);
      store.getState().updateMessageReaction(key, 1, 'b', 'u1', 'remove');
      expect(reactions(store)).toEqual([{ emoji: 'b', count: 1, users: ['u2'] }]);
    });
  });
});

describe('no-op actions keep the identical state and wake nobody', () => {
  const key = 'srv::c1';
  it.each<[string, (s: AppState) => void, (s: AppState) => void]>([
    ['appendMember duplicate', (s) => s.setMembers('srv', [member('k')]), (s) => s.appendMember('srv', member('k', { username: 'other' }))],
    ['incrementNewMessagesWhileAway on a missing entry', () => {}, (s) => s.incrementNewMessagesWhileAway(key)],
    ['initChannel on an existing entry', (s) => s.setChannelMessages(key, [msg(1)]), (s) => s.initChannel(key)],
    ['updateMessage with an unknown id', (s) => s.setChannelMessages(key, [msg(1)]), (s) => s.updateMessage(key, 9, msg(9))],
    ['patchMessage on a missing channel', () => {}, (s) => s.patchMessage(key, 1, { content: 'x' })],
    ['updateMessageReaction on an unknown message', (s) => s.setChannelMessages(key, [msg(1)]), (s) => s.updateMessageReaction(key, 9, 'a', 'u', 'add')],
    ['setMemberNickname for an unknown member', (s) => s.setMembers('srv', [member('k')]), (s) => s.setMemberNickname('srv', 'nobody', 'n')],
    ['patchMemberModeration on an unknown server', () => {}, (s) => s.patchMemberModeration('srv', 'k', { chatBanned: true })],
    ['appendDirectMessage with a known id', (s) => s.appendDirectMessage('bob', dm('1')), (s) => s.appendDirectMessage('bob', dm('1'))],
    ['seedPresences with a stale snapshot', (s) => s.setPresences({ a: 'online' }), (s) => s.seedPresences({ a: 'away' }, NOW - 1)],
    ['removeIncomingFriendRequest for an unknown id', () => {}, (s) => s.removeIncomingFriendRequest('srv', 'r')],
  ])('%s', (_name, arrange, act) => {
    const store = createAppStore();
    arrange(store.getState());
    const { before, after, calls } = observe(store, act);
    expect(after).toBe(before);
    expect(calls).toBe(0);
  });

  it('a selector-based subscriber is not called for an unrelated change', () => {
    const store = createAppStore();
    store.getState().setMembers('srv', [member('k')]);
    const selected = vi.fn();
    let last = store.getState().members.srv;
    const unsubscribe = store.subscribe((s) => {
      if (s.members.srv !== last) {
        last = s.members.srv;
        selected();
      }
    });
    store.getState().setMembers('other', []);
    store.getState().setChannels('srv', []);
    unsubscribe();
    expect(selected).not.toHaveBeenCalled();
  });
});

describe('members and presence', () => {
  it('appendMember appends a new key', () => {
    const store = createAppStore();
    store.getState().appendMember('srv', member('a'));
    store.getState().appendMember('srv', member('b'));
    expect(store.getState().members.srv!.map((m) => m.publicKey)).toEqual(['a', 'b']);
  });

  it('member setters change only the member with that key', () => {
    const store = createAppStore();
    store.getState().setMembers('srv', [member('a'), member('b')]);
    const untouched = store.getState().members.srv![1];
    const roles = [{ id: 'r1', name: 'Mod', color: '#fff' }];
    store.getState().setMemberCustomRoles('srv', 'a', roles);
    store.getState().setMemberNickname('srv', 'a', 'Ace');
    store.getState().patchMemberModeration('srv', 'a', { chatBanned: true, timeoutUntil: '2030-01-01T00:00:00Z' });
    const [a, b] = store.getState().members.srv!;
    expect(a).toEqual(member('a', { customRoles: roles, nickname: 'Ace', chatBanned: true, timeoutUntil: '2030-01-01T00:00:00Z' }));
    expect(b).toBe(untouched);
  });

  it('patchMemberModeration merges only the moderation fields', () => {
    const store = createAppStore();
    store.getState().setMembers('srv', [member('a')]);
    store.getState().patchMemberModeration('srv', 'a', {
      timedOut: true,
      username: 'hacked',
    } as Partial<ServerMember>);
    expect(store.getState().members.srv![0]).toEqual(member('a', { timedOut: true }));
  });

  it('setPresence, setPresences and seedPresences follow the update times', () => {
    const store = createAppStore();
    const s = store.getState();
    s.setPresences({ a: 'online', b: 'online', c: 'online' });
    const seedTime = NOW + 10;
    vi.setSystemTime(NOW + 20);
    s.setPresence('a', 'away');
    s.setPresence('d', 'do_not_disturb');
    s.seedPresences({ a: 'online', b: 'offline' }, seedTime);
    expect(store.getState().presences).toEqual({ a: 'away', b: 'offline', d: 'do_not_disturb' });
  });

  it('a snapshot sent before a bulk replacement is ignored', () => {
    const store = createAppStore();
    const seedTime = NOW;
    vi.setSystemTime(NOW + 1);
    store.getState().setPresences({ a: 'online' });
    store.getState().seedPresences({ a: 'offline', b: 'online' }, seedTime);
    expect(store.getState().presences).toEqual({ a: 'online' });
  });

  it('setPresences forgets the individual update times', () => {
    const store = createAppStore();
    vi.setSystemTime(NOW + 50);
    store.getState().setPresence('a', 'away');
    store.getState().setPresences({ a: 'away' });
    store.getState().seedPresences({ a: 'online' }, NOW + 50);
    expect(store.getState().presences).toEqual({ a: 'online' });
  });

  it('update times are not part of the state', () => {
    const store = createAppStore();
    store.getState().setPresence('a', 'online');
    expect(Object.keys(store.getState()).filter((k) => /time/i.test(k))).toEqual([]);
  });

  it('bumpProfileVersion counts from 0', () => {
    const store = createAppStore();
    store.getState().bumpProfileVersion('a');
    store.getState().bumpProfileVersion('a');
    expect(store.getState().profileVersions).toEqual({ a: 2 });
  });
});

describe('read state and other per-server maps', () => {
  it.each<[string, boolean[], { unread: boolean; mentionCount: number }]>([
    ['one plain message', [false], { unread: true, mentionCount: 0 }],
    ['a mention and a plain message', [true, false], { unread: true, mentionCount: 1 }],
    ['two mentions', [true, true], { unread: true, mentionCount: 2 }],
  ])('incrementUnread after %s', (_name, mentions, expected) => {
    const store = createAppStore();
    for (const m of mentions) store.getState().incrementUnread('srv', 'c', m);
    expect(store.getState().readState.srv!.c).toEqual(expected);
    store.getState().markChannelRead('srv', 'c');
    expect(store.getState().readState.srv!.c).toEqual({ unread: false, mentionCount: 0 });
  });

  it('setPushRegistered keys by endpoint and server', () => {
    const store = createAppStore();
    store.getState().setPushRegistered('https://push/e1', 'https://a');
    expect(store.getState().pushRegisteredPairs).toEqual({ 'https://push/e1|https://a': true });
  });

  it.each<[unknown, string]>([
    ['hoist', 'hoist'],
    ['cosmetic', 'cosmetic'],
    ['none', 'none'],
    ['HOIST', 'none'],
    [undefined, 'none'],
    [null, 'none'],
    [3, 'none'],
  ])('normalizeRoleDisplay(%j) = %s', (value, expected) => {
    expect(normalizeRoleDisplay(value)).toBe(expected);
  });
});

describe('friends', () => {
  const stored = () => JSON.parse(localStorage.getItem('friends-cache')!) as Friend[];

  it.each<[string, Partial<Friend>, Partial<Friend>, boolean]>([
    ['verified, same key, caller passed false', { safetyNumberVerified: true }, { safetyNumberVerified: false }, true],
    ['verified, changed key', { safetyNumberVerified: true }, { encryptionPublicKey: 'enc-2', safetyNumberVerified: true }, false],
    ['unverified, same key, caller passed true', {}, { safetyNumberVerified: true }, false],
  ])('addFriend over a friend %s', (_name, old, incoming, verified) => {
    const store = createAppStore();
    store.getState().setFriends([friend('bob', old), friend('carol')]);
    store.getState().addFriend(friend('bob', incoming));
    const friends = store.getState().friends;
    expect(friends.map((f) => f.publicKey)).toEqual(['carol', 'bob']);
    expect(friends[1]!.safetyNumberVerified).toBe(verified);
    expect(stored()).toEqual(friends);
  });

  it('addFriend of a new friend is unverified whatever the caller passed', () => {
    const store = createAppStore();
    store.getState().addFriend(friend('bob', { safetyNumberVerified: true }));
    expect(store.getState().friends).toEqual([friend('bob')]);
  });

  it('removeFriend and markFriendVerified persist the list', () => {
    const store = createAppStore();
    store.getState().setFriends([friend('bob'), friend('carol')]);
    store.getState().markFriendVerified('carol');
    store.getState().removeFriend('bob');
    expect(store.getState().friends).toEqual([friend('carol', { safetyNumberVerified: true })]);
    expect(stored()).toEqual(store.getState().friends);
  });

  it('friend requests replace the one with the same id', () => {
    const store = createAppStore();
    const incoming = (id: string, name: string) => ({
      id, requesterId: 'x', requesterUsername: name, requesterPfp: null,
      requesterEncryptionPublicKey: '', createdAt: '', serverUrl: 'srv',
    });
    const outgoing = (id: string, name: string) => ({
      id, recipientId: 'x', recipientUsername: name, recipientPfp: null,
      recipientEncryptionPublicKey: '', createdAt: '', serverUrl: 'srv',
    });
    const s = store.getState();
    s.addIncomingFriendRequest('srv', incoming('1', 'a'));
    s.addIncomingFriendRequest('srv', incoming('2', 'b'));
    s.addIncomingFriendRequest('srv', incoming('1', 'c'));
    s.addOutgoingFriendRequest('srv', outgoing('1', 'a'));
    s.addOutgoingFriendRequest('srv', outgoing('1', 'b'));
    expect(store.getState().incomingFriendRequests.srv).toEqual([incoming('2', 'b'), incoming('1', 'c')]);
    expect(store.getState().outgoingFriendRequests.srv).toEqual([outgoing('1', 'b')]);
    s.removeIncomingFriendRequest('srv', '2');
    expect(store.getState().incomingFriendRequests.srv).toEqual([incoming('1', 'c')]);
  });
});

describe('direct messages', () => {
  const history = (friendKey: string) =>
    JSON.parse(localStorage.getItem(`dm-history:${friendKey}`)!) as DirectMessage[];

  it('setDirectMessages stores the list and persists it', () => {
    const store = createAppStore();
    store.getState().setDirectMessages('bob', [dm('1'), dm('2')]);
    expect(store.getState().dmCache.bob).toEqual({ messages: [dm('1'), dm('2')], lastFetched: NOW });
    expect(history('bob')).toEqual([dm('1'), dm('2')]);
  });

  it('appendDirectMessage keeps lastFetched and persists', () => {
    const store = createAppStore();
    store.getState().setDirectMessages('bob', [dm('1')]);
    vi.setSystemTime(NOW + 1000);
    store.getState().appendDirectMessage('bob', dm('2'));
    expect(store.getState().dmCache.bob).toEqual({ messages: [dm('1'), dm('2')], lastFetched: NOW });
    expect(history('bob')).toEqual([dm('1'), dm('2')]);
  });

  it('appendDirectMessage with a known id writes nothing', () => {
    const store = createAppStore();
    store.getState().appendDirectMessage('bob', dm('1'));
    const setItem = vi.fn();
    stubStorage({ setItem });
    store.getState().appendDirectMessage('bob', { ...dm('1'), content: 'changed' });
    expect(setItem).not.toHaveBeenCalled();
    expect(store.getState().dmCache.bob!.messages).toEqual([dm('1')]);
  });

  it('the persisted history keeps only the last 50 messages', () => {
    const store = createAppStore();
    const many = Array.from({ length: 60 }, (_, i) => dm(String(i)));
    store.getState().setDirectMessages('bob', many);
    expect(history('bob')).toEqual(many.slice(10));
    store.getState().appendDirectMessage('bob', dm('60'));
    expect(history('bob')).toHaveLength(50);
    expect(history('bob')[0]).toEqual(dm('11'));
    expect(history('bob')[49]).toEqual(dm('60'));
    expect(store.getState().dmCache.bob!.messages).toHaveLength(61);
  });

  it.each<[string, string | null, DirectMessage[]]>([
    ['absent', null, []],
    ['unreadable', '[oops', []],
    ['not a list', '{"a":1}', []],
    ['stored', JSON.stringify([dm('1')]), [dm('1')]],
  ])('loadCachedDirectMessages with %s history', async (_name, text, expected) => {
    if (text !== null) localStorage.setItem('dm-history:bob', text);
    await expect(loadCachedDirectMessages('bob')).resolves.toEqual(expected);
  });

  it('unread counters', () => {
    const store = createAppStore();
    const s = store.getState();
    s.incrementDmUnread('bob');
    s.incrementDmUnread('bob');
    expect(store.getState().dmUnread.bob).toBe(2);
    s.setDmUnreadCount('bob', 7);
    expect(store.getState().dmUnread.bob).toBe(7);
    s.markDmRead('bob');
    expect(store.getState().dmUnread.bob).toBe(0);
  });
});

describe('plain settings', () => {
  it.each<[string, (s: AppState) => void, Partial<AppState>]>([
    ['setActiveDmFriendPublicKey', (s) => s.setActiveDmFriendPublicKey('bob'), { activeDmFriendPublicKey: 'bob' }],
    ['setVoiceConnection', (s) => s.setVoiceConnection({ serverUrl: 'a', channelId: 'v' }), { voiceConnection: { serverUrl: 'a', channelId: 'v' } }],
    ['setMicDeviceId', (s) => s.setMicDeviceId('mic-2'), { micDeviceId: 'mic-2' }],
    ['setBottomPanelHeight', (s) => s.setBottomPanelHeight(64), { bottomPanelHeight: 64 }],
    ['setMyPermissions', (s) => s.setMyPermissions('a', ['x']), { myPermissions: { a: ['x'] } }],
    ['setMyRole', (s) => s.setMyRole('a', 'owner'), { myRole: { a: 'owner' } }],
    ['setServerUpdateStatus', (s) => s.setServerUpdateStatus('a', { updating: true, doneVersion: null }), { serverUpdateStatus: { a: { updating: true, doneVersion: null } } }],
    ['setReadState', (s) => s.setReadState('a', { c: { unread: true, mentionCount: 1 } }), { readState: { a: { c: { unread: true, mentionCount: 1 } } } }],
  ])('%s', (_name, act, expected) => {
    const store = createAppStore();
    act(store.getState());
    expect(store.getState()).toMatchObject(expected);
    expect(localStorage.length).toBe(0);
  });
});

describe('messageCache against a from-scratch model (seeded)', () => {
  type ModelMessage = { id: number; content: string; reactions: [string, string[]][] };
  type ModelEntry = { messages: ModelMessage[]; away: number | undefined; viewing: boolean | undefined };

  const toModel = (entry: ChannelMessages): ModelEntry => ({
    messages: entry.messages.map((m) => ({
      id: m.id,
      content: m.content,
      reactions: (m.reactions ?? []).map((r) => {
        expect(r.count).toBe(r.users.length);
        return [r.emoji, [...r.users]];
      }),
    })),
    away: entry.newMessagesWhileAway,
    viewing: entry.viewingHistory,
  });

  it.each([1, 2, 3, 42, 2024])('seed %i', (seed) => {
    const rand = mulberry32(seed);
    const pick = <T,>(xs: readonly T[]): T => xs[Math.floor(rand() * xs.length)]!;
    const keys = ['s::a', 's::b', 's::c'];
    const emojis = ['👍', '🎉', ':cat:'];
    const users = ['u1', 'u2', 'u3'];
    const store = createAppStore();
    const model = new Map<string, ModelEntry>();
    let nextId = 1;

    for (let step = 0; step < 400; step++) {
      const key = pick(keys);
      const entry = model.get(key);
      const anyId = entry && entry.messages.length > 0 && rand() < 0.9 ? pick(entry.messages).id : 999;
      const before = store.getState();
      let changed = true;

      switch (Math.floor(rand() * 6)) {
        case 0: {
          const id = nextId++;
          store.getState().appendMessage(key, msg(id));
          model.set(key, {
            messages: [...(entry?.messages ?? []), { id, content: `message ${id}`, reactions: [] }],
            away: undefined,
            viewing: undefined,
          });
          break;
        }
        case 1: {
          const [emoji, user, add] = [pick(emojis), pick(users), rand() < 0.6];
          store.getState().updateMessageReaction(key, anyId, emoji, user, add ? 'add' : 'remove');
          const m = entry?.messages.find((x) => x.id === anyId);
          const r = m?.reactions.find(([e]) => e === emoji);
          if (!m) changed = false;
          else if (add && !r) m.reactions.push([emoji, [user]]);
          else if (add && !r![1].includes(user)) r![1].push(user);
          else if (!add && r && r[1].includes(user)) {
            r[1] = r[1].filter((u) => u !== user);
            m.reactions = m.reactions.filter(([, us]) => us.length > 0);
          } else changed = false;
          break;
        }
        case 2: {
          store.getState().patchMessage(key, anyId, { content: `patched ${step}` });
          const m = entry?.messages.find((x) => x.id === anyId);
          if (m) m.content = `patched ${step}`;
          else changed = false;
          break;
        }
        case 3: {
          store.getState().incrementNewMessagesWhileAway(key);
          if (entry) entry.away = (entry.away ?? 0) + 1;
          else changed = false;
          break;
        }
        case 4: {
          const flag = rand() < 0.5;
          store.getState().setViewingHistory(key, flag);
          const base = entry ?? { messages: [], away: undefined, viewing: undefined };
          model.set(key, { ...base, viewing: flag, away: flag ? (base.away ?? 0) : 0 });
          break;
        }
        default: {
          store.getState().initChannel(key);
          if (entry) changed = false;
          else model.set(key, { messages: [], away: undefined, viewing: undefined });
        }
      }

      const after = store.getState();
      if (!changed) expect(after).toBe(before);
      for (const other of keys) {
        if (other !== key) expect(after.messageCache[other]).toBe(before.messageCache[other]);
      }
      for (const [k, expected] of model) expect(toModel(after.messageCache[k]!)).toEqual(expected);
    }
  });
});
