// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  createUnreadCounter,
  judgeNewMessage,
  playMentionCueIfEnabled,
  rememberSeen,
  SEEN_IDS_LIMIT,
  seenKey,
  type UnreadContext,
} from './unreadCounter';

const sounds = vi.hoisted(() => ({ playSound: vi.fn() }));
vi.mock('../sound/sounds', async (original) => ({
  ...(await original<typeof import('../sound/sounds')>()),
  playSound: sounds.playSound,
}));

const S = 'https://a.example';
const ME = 'me-key';
const LISTED = new Set(['on-screen', 'other']);
const isListed = (id: string) => LISTED.has(id);

function context(overrides: Partial<UnreadContext> = {}): UnreadContext {
  return { serverUrl: S, viewedChannelId: 'on-screen', myPublicKey: ME, isListedChannel: isListed, seen: [], ...overrides };
}

describe('judgeNewMessage', () => {
  it.each([
    { name: 'no channel id', event: { id: 1, senderId: 'x' }, expected: false },
    { name: 'the channel on screen', event: { id: 1, channelId: 'on-screen', senderId: 'x' }, expected: false },
    { name: 'the user\'s own message', event: { id: 1, channelId: 'other', senderId: ME }, expected: false },
    { name: 'another channel', event: { id: 1, channelId: 'other', senderId: 'x' }, expected: true },
    { name: 'a channel the server never listed', event: { id: 1, channelId: 'made-up', senderId: 'x' }, expected: false },
    { name: 'a mention in a channel the server never listed', event: { id: 1, channelId: 'made-up', senderId: 'x', mentionedPublicKeys: [ME] }, expected: false },
    { name: 'without an id it still counts', event: { channelId: 'other', senderId: 'x' }, expected: true },
  ])('$name', ({ event, expected }) => {
    expect(judgeNewMessage(event, context()).count).toBe(expected);
  });

  it('counts one id once', () => {
    const first = judgeNewMessage({ id: 7, channelId: 'other', senderId: 'x' }, context());
    expect(first.count).toBe(true);
    if (!first.count) return;
    expect(judgeNewMessage({ id: 7, channelId: 'other', senderId: 'x' }, context({ seen: first.seen })).count).toBe(false);
  });

  it('does not remember ids of ignored events', () => {
    const own = judgeNewMessage({ id: 7, channelId: 'other', senderId: ME }, context());
    expect(own).toEqual({ count: false });
  });

  it.each([
    { name: 'listed key', keys: [ME], expected: true },
    { name: 'other keys', keys: ['x'], expected: false },
    { name: 'not a list', keys: 'me-key', expected: false },
  ])('mention: $name', ({ keys, expected }) => {
    const verdict = judgeNewMessage({ id: 1, channelId: 'other', senderId: 'x', mentionedPublicKeys: keys }, context());
    expect(verdict.count && verdict.mention).toBe(expected);
  });
});

describe('rememberSeen', () => {
  it('drops the oldest 250 above 500', () => {
    let seen: string[] = [];
    for (let i = 0; i < SEEN_IDS_LIMIT; i++) seen = rememberSeen(seen, String(i));
    expect(seen).toHaveLength(500);
    seen = rememberSeen(seen, '500');
    expect(seen).toHaveLength(251);
    expect(seen[0]).toBe('250');
    expect(seen.at(-1)).toBe('500');
  });

  it('keys ids per server', () => {
    expect(seenKey('https://a', 1)).not.toBe(seenKey('https://b', 1));
  });
});

describe('createUnreadCounter', () => {
  beforeEach(() => {
    localStorage.clear();
    sounds.playSound.mockClear();
  });
  afterEach(() => localStorage.clear());

  function setup() {
    const incrementUnread = vi.fn();
    const counter = createUnreadCounter({ incrementUnread, playMentionCue: playMentionCueIfEnabled });
    const base = { serverUrl: S, viewedChannelId: 'on-screen', myPublicKey: ME, isListedChannel: isListed };
    return { incrementUnread, counter, base };
  }

  it('marks another channel unread and ignores a repeat delivery', () => {
    const { incrementUnread, counter, base } = setup();
    counter.handle({ id: 3, channelId: 'other', senderId: 'x' }, base);
    counter.handle({ id: 3, channelId: 'other', senderId: 'x' }, base);
    expect(incrementUnread).toHaveBeenCalledExactlyOnceWith(S, 'other', false);
    expect(sounds.playSound).not.toHaveBeenCalled();
  });

  it('a flood of made-up channels neither counts nor plays nor fills the seen set', () => {
    const { incrementUnread, counter, base } = setup();
    for (let i = 0; i < 10_000; i++) {
      counter.handle({ id: i, channelId: `fake-${i}`, senderId: 'x', mentionedPublicKeys: [ME] }, base);
    }
    expect(incrementUnread).not.toHaveBeenCalled();
    expect(sounds.playSound).not.toHaveBeenCalled();
    // Ids of dropped events are not remembered: a real message with such an id still counts.
    counter.handle({ id: 3, channelId: 'other', senderId: 'x' }, base);
    expect(incrementUnread).toHaveBeenCalledExactlyOnceWith(S, 'other', false);
  });

  it('changes nothing for the channel on screen or the user\'s own message', () => {
    const { incrementUnread, counter, base } = setup();
    counter.handle({ id: 1, channelId: 'on-screen', senderId: 'x', mentionedPublicKeys: [ME] }, base);
    counter.handle({ id: 2, channelId: 'other', senderId: ME, mentionedPublicKeys: [ME] }, base);
    expect(incrementUnread).not.toHaveBeenCalled();
    expect(sounds.playSound).not.toHaveBeenCalled();
  });

  it.each([
    { setting: null, plays: true },
    { setting: 'on', plays: true },
    { setting: 'off', plays: false },
  ])('a mention counts and plays the cue (mention sound $setting)', ({ setting, plays }) => {
    if (setting !== null) localStorage.setItem('vostral-mention-sound', setting);
    const { incrementUnread, counter, base } = setup();
    counter.handle({ id: 9, channelId: 'other', senderId: 'x', mentionedPublicKeys: [ME] }, base);
    expect(incrementUnread).toHaveBeenCalledExactlyOnceWith(S, 'other', true);
    if (plays) expect(sounds.playSound).toHaveBeenCalledExactlyOnceWith('mention');
    else expect(sounds.playSound).not.toHaveBeenCalled();
  });
});
