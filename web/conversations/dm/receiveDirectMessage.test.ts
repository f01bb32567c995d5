// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { markDmConversationRead } from '../../foundation/session/endpoints';
import { playDirectMessageSound, playSound } from '../../foundation/sound/sounds';
import { useAppStore } from '../../foundation/store/appStore';
import { FakeNotification, installFakeNotification, setVisibility } from '../../foundation/testing/fakeNotification';
import { useDmReading } from './dmReading';
import { receiveDirectMessage, unreadCountsToApply, type ReceiveOutcome } from './receiveDirectMessage';
import { BEA, CAL, MALLORY, ME, OTHER_RELAY, RELAY, friendOf, identityOf, seal, sign, wireMessage } from './testing/dmTestKit';

vi.mock('../../foundation/session/endpoints', () => ({ markDmConversationRead: vi.fn(async () => undefined) }));
vi.mock('../../foundation/sound/sounds', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../../foundation/sound/sounds')>();
  return { ...actual, playSound: vi.fn(), playDirectMessageSound: vi.fn(), isMentionSoundEnabled: () => true };
});

const HELD_ON_WIRE = wireMessage(BEA, ME, 'earlier', { id: 1, timestamp: '2025-06-01T09:00:00.000Z' });
const HELD = { ...HELD_ON_WIRE, content: 'earlier' };
const me = identityOf(ME);

beforeEach(() => {
  localStorage.clear();
  useAppStore.setState({
    friends: [friendOf(BEA), friendOf(CAL, { relayServerUrl: OTHER_RELAY })],
    dmCache: { [BEA.publicKey]: { messages: [HELD], lastFetched: 0 } },
    dmUnread: {},
  });
  useDmReading.setState({ openFriendKey: null });
  installFakeNotification();
  setVisibility('visible');
  vi.mocked(markDmConversationRead).mockClear();
  vi.mocked(playSound).mockClear();
  vi.mocked(playDirectMessageSound).mockClear();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const conversation = (key: string) => (useAppStore.getState().dmCache[key]?.messages ?? []).map((m) => m.content);

interface Effects {
  outcome: ReceiveOutcome;
  bea: string[];
  cal: string[];
  unread: Record<string, number>;
  dmSound: number;
  notices: string[];
  readMarks: unknown[][];
}

async function receive(event: unknown): Promise<Effects> {
  const outcome = await receiveDirectMessage(RELAY, event, me);
  return {
    outcome,
    bea: conversation(BEA.publicKey),
    cal: conversation(CAL.publicKey),
    unread: useAppStore.getState().dmUnread,
    dmSound: vi.mocked(playDirectMessageSound).mock.calls.length,
    notices: FakeNotification.shown.map((n) => `${n.title}: ${n.options.body}`),
    readMarks: vi.mocked(markDmConversationRead).mock.calls,
  };
}

const unchanged = (outcome: ReceiveOutcome): Effects => ({
  outcome,
  bea: ['earlier'],
  cal: [],
  unread: {},
  dmSound: 0,
  notices: [],
  readMarks: [],
});

const later = '2025-06-01T10:00:00.000Z';

describe('a "DIRECT_MESSAGE" that changes nothing', () => {
  it.each<[string, () => unknown, ReceiveOutcome]>([
    ['between two other users', () => wireMessage(BEA, CAL, 'not for me'), 'ignored'],
    ['from someone who is not a friend', () => wireMessage(MALLORY, ME, 'hi'), 'ignored'],
    ['from me to someone who is not a friend', () => wireMessage(ME, MALLORY, 'hi'), 'ignored'],
    ['whose signature does not verify', () => ({ ...wireMessage(BEA, ME, 'hi', { timestamp: later }), timestamp: '2025-06-01T10:00:00.001Z' }), 'ignored'],
    ['signed by someone else in the friend\'s name', () => ({ ...wireMessage(MALLORY, ME, 'hi'), senderId: BEA.publicKey }), 'ignored'],
    ['that is not a message', () => ({ type: 'DIRECT_MESSAGE', id: 5 }), 'ignored'],
    ['held already under its id', () => HELD_ON_WIRE, 'duplicate'],
    ['held already, replayed under a new id', () => ({ ...HELD_ON_WIRE, id: 99 }), 'duplicate'],
  ])('%s', async (_case, event, outcome) => {
    expect(await receive({ type: 'DIRECT_MESSAGE', ...(event() as object) })).toEqual(unchanged(outcome));
  });
});

describe('a "DIRECT_MESSAGE" that is used', () => {
  it("a friend's message while the conversation is not open: counted, a sound, no notice while visible", async () => {
    const effects = await receive(wireMessage(BEA, ME, 'hello', { timestamp: later }));
    expect(effects).toEqual({ ...unchanged('added'), bea: ['earlier', 'hello'], unread: { [BEA.publicKey]: 1 }, dmSound: 1 });
  });

  it("a friend's message while the window is hidden: counted and noticed in the background", async () => {
    setVisibility('hidden');
    const effects = await receive(wireMessage(BEA, ME, 'hello', { timestamp: later }));
    expect(effects).toEqual({
      ...unchanged('added'),
      bea: ['earlier', 'hello'],
      unread: { [BEA.publicKey]: 1 },
      notices: ['Bea: sent you a message'],
    });
    expect(playSound).toHaveBeenCalledWith('mention');
  });

  it('a message for the open conversation while visible: shown and marked read on the server it came from', async () => {
    useDmReading.setState({ openFriendKey: CAL.publicKey });
    const effects = await receive(wireMessage(CAL, ME, 'hey', { timestamp: later }));
    expect(effects).toEqual({ ...unchanged('added'), cal: ['hey'], readMarks: [[RELAY, CAL.publicKey]] });
  });

  it('a message for the open conversation while hidden: counted, no read mark', async () => {
    useDmReading.setState({ openFriendKey: BEA.publicKey });
    setVisibility('hidden');
    const effects = await receive(wireMessage(BEA, ME, 'hello', { timestamp: later }));
    expect(effects.readMarks).toEqual([]);
    expect(effects.unread).toEqual({ [BEA.publicKey]: 1 });
  });

  it("my own message's relay copy is only added, opened with the friend's key", async () => {
    const effects = await receive(wireMessage(ME, BEA, 'from my other device', { timestamp: later }));
    expect(effects).toEqual({ ...unchanged('added'), bea: ['earlier', 'from my other device'] });
  });

  it('a message that verifies but cannot be opened shows the fixed text and counts as unread', async () => {
    const envelope = seal(BEA, CAL, 'sealed for Cal');
    const event = { id: 77, senderId: BEA.publicKey, recipientId: ME.publicKey, content: envelope, timestamp: later, signature: sign(BEA, ME.publicKey, later, envelope) };
    const effects = await receive(event);
    expect(effects.bea).toEqual(['earlier', '[Unable to decrypt message]']);
    expect(effects.unread).toEqual({ [BEA.publicKey]: 1 });
  });

  it('the same message delivered twice at once is added once', async () => {
    const event = wireMessage(BEA, ME, 'twice', { timestamp: later });
    const outcomes = await Promise.all([receiveDirectMessage(RELAY, event, me), receiveDirectMessage(RELAY, { ...event, id: 'again' }, me)]);
    expect(outcomes.sort()).toEqual(['added', 'duplicate']);
    expect(conversation(BEA.publicKey)).toEqual(['earlier', 'twice']);
    expect(useAppStore.getState().dmUnread).toEqual({ [BEA.publicKey]: 1 });
  });
});

describe('the unread counts a relay reports', () => {
  const friends = [friendOf(BEA), friendOf(CAL)];
  it.each<[string, unknown, string | null, [string, number][]]>([
    ['friends only', { [BEA.publicKey]: { unreadCount: 2 }, [MALLORY.publicKey]: { unreadCount: 9 } }, null, [[BEA.publicKey, 2]]],
    ['not the conversation being read', { [BEA.publicKey]: { unreadCount: 2 }, [CAL.publicKey]: { unreadCount: 1 } }, BEA.publicKey, [[CAL.publicKey, 1]]],
    ['zero counts too (they clear a badge)', { [CAL.publicKey]: { unreadCount: 0 } }, null, [[CAL.publicKey, 0]]],
    ['no broken counts', { [BEA.publicKey]: { unreadCount: -1 }, [CAL.publicKey]: { unreadCount: '3' } }, null, []],
    ['nothing from an answer that is no map', [1, 2], null, []],
  ])('%s', (_case, answer, reading, expected) => {
    expect(unreadCountsToApply(answer, friends, reading)).toEqual(expected);
  });
});
