import { MantineProvider } from '@mantine/core';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchDmHistory, fetchFriends, markDmConversationRead, sendRelayDm, type RelayDmRequest } from '../../foundation/session/endpoints';
import { useAppStore } from '../../foundation/store/appStore';
import type { DirectMessage, Friend } from '../../foundation/model';
import { setVisibility } from '../../foundation/testing/fakeNotification';
import { useTestRoot } from '../../foundation/testing/testRoot';
import nacl from 'tweetnacl';
import { base64ToBytes } from '../../foundation/identity/base64';
import { DirectMessageView } from './DirectMessageView';
import { verifyDirectMessageSignature } from './dmSignature';
import { useDmReading } from './dmReading';
import { useDmSendState } from './dmSendState';
import { receiveDirectMessage } from './receiveDirectMessage';
import { BEA, CAL, ME, RELAY, friendOf, identityOf, pressKey, typeInto, wireMessage } from './testing/dmTestKit';
import { isolatedTexts, OVERRIDE_NAME } from '../../foundation/testing/isolation';

vi.mock('../../foundation/session/endpoints', () => ({
  fetchDmHistory: vi.fn(),
  fetchFriends: vi.fn(),
  markDmConversationRead: vi.fn(async () => undefined),
  sendRelayDm: vi.fn(),
}));
vi.mock('../../foundation/host/frameworkCommands', () => ({ shellOpen: vi.fn(async () => {}) }));
// The message list reads the signed-in identity itself.
vi.mock('../../foundation/identity/IdentityGate', () => ({ useIdentity: () => ({ identity: me }) }));

const view = useTestRoot();
const me = identityOf(ME);

/** Sent bodies, and the stored message the relay answers for each (ids from 500 on). */
let relayed: RelayDmRequest[];

function relayAnswers(): void {
  relayed = [];
  vi.mocked(sendRelayDm).mockReset().mockImplementation(async (_url, request) => {
    relayed.push(request);
    return { id: 500 + relayed.length - 1, ...request };
  });
}

beforeEach(() => {
  localStorage.clear();
  setVisibility('visible');
  useAppStore.setState({
    friends: [friendOf(BEA), friendOf(CAL)],
    activeDmFriendPublicKey: BEA.publicKey,
    dmCache: {},
    dmUnread: {},
  });
  useDmSendState.setState({ drafts: {}, sending: {}, errors: {} });
  useDmReading.setState({ openFriendKey: null });
  vi.mocked(fetchDmHistory).mockReset().mockResolvedValue([]);
  vi.mocked(fetchFriends).mockReset().mockResolvedValue([]);
  vi.mocked(markDmConversationRead).mockClear();
  relayAnswers();
});

afterEach(() => {
  vi.spyOn(console, 'error').mockRestore();
});

/**
 * Lets answers, effects and the crypto run: the platform's signature checks finish outside the
 * task queue, so the view is settled once the stored conversations stop changing.
 */
async function settle(rounds = 10) {
  let quiet = 0;
  for (let i = 0; i < 200 && quiet < rounds; i++) {
    const before = useAppStore.getState().dmCache;
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    quiet = useAppStore.getState().dmCache === before ? quiet + 1 : 0;
  }
}

async function show() {
  view.render(
    <MantineProvider>
      <DirectMessageView identity={me} />
    </MantineProvider>,
  );
  await settle();
}

const box = () => view.container.querySelector<HTMLInputElement>('input[type="text"]');
const sendButton = () => [...view.container.querySelectorAll('button')].find((b) => b.textContent === 'Send')!;
const errorLine = () => view.container.querySelector('[role="alert"]')?.textContent ?? null;
const shownTexts = () => [...view.container.querySelectorAll('[data-message-list] [data-message-id] [data-message-content]')].map((e) => e.textContent);
const topLine = () => view.container.querySelector('[data-message-list] [data-list-top]');
const stored = (key: string) => (useAppStore.getState().dmCache[key]?.messages ?? []).map((m) => m.content);

/** Waits for an expected outcome: signing and sealing finish outside the task queue. */
const eventually = (check: () => void) => vi.waitFor(check, { timeout: 10_000 });

async function write(text: string) {
  act(() => typeInto(box()!, text));
}

async function sendWithEnter() {
  await act(async () => pressKey(box()!, 'Enter'));
  await settle();
}

function setFriend(key: string, change: Partial<Friend>) {
  act(() =>
    useAppStore.setState((s) => ({ friends: s.friends.map((f) => (f.publicKey === key ? { ...f, ...change } : f)) })),
  );
}

describe('the bottom of the conversation', () => {
  it.each<[string, Partial<Friend>, string]>([
    ['key mismatch, not verified', { crossServerKeyMismatch: true }, "Bea's key differs between servers you share — verify their safety number before you can send."],
    ['no encryption key', { encryptionPublicKey: '' }, "Bea hasn't finished setting up encryption yet — you'll be able to message them once they have."],
  ])('%s: a line instead of the box', async (_case, change, line) => {
    setFriend(BEA.publicKey, change);
    await show();
    expect(box()).toBeNull();
    expect(view.container.textContent).toContain(line);
  });

  it.each<[string, Partial<Friend>]>([
    ['key mismatch', { crossServerKeyMismatch: true }],
    ['no encryption key', { encryptionPublicKey: '' }],
  ])("%s: the friend's name in the line is direction-isolated", async (_case, change) => {
    setFriend(BEA.publicKey, { ...change, username: OVERRIDE_NAME });
    await show();
    expect(isolatedTexts(view.container.querySelector('[data-send-box-state]')!)).toEqual([OVERRIDE_NAME]);
  });

  it('key mismatch but verified: the box, with its placeholder and limit', async () => {
    setFriend(BEA.publicKey, { crossServerKeyMismatch: true, safetyNumberVerified: true });
    await show();
    expect(box()!.placeholder).toBe('Message @Bea');
    expect(box()!.maxLength).toBe(2900);
  });

  it('a verified friend with a key mismatch can be written to until their key changes', async () => {
    setFriend(BEA.publicKey, { crossServerKeyMismatch: true, safetyNumberVerified: true });
    await show();
    expect(box()).not.toBeNull();
    const current = useAppStore.getState().friends.find((f) => f.publicKey === BEA.publicKey)!;
    act(() => useAppStore.getState().addFriend({ ...current, encryptionPublicKey: CAL.encryptionPublicKey }));
    await settle();
    expect(box()).toBeNull();
    expect(view.container.textContent).toContain("Bea's key differs between servers you share");
  });

  it('without an active friend: the empty state', async () => {
    act(() => useAppStore.setState({ activeDmFriendPublicKey: 'nobody' }));
    await show();
    expect(view.container.textContent).toContain('Direct Messages');
    expect(view.container.textContent).toContain('Select a conversation or start a new one.');
  });
});

describe('sending', () => {
  it('2,900 ASCII characters are sealed for the friend, signed and posted to the relay; the box empties', async () => {
    await show();
    const text = 'a'.repeat(2900);
    await write(text);
    await sendWithEnter();
    await eventually(() => expect(relayed).toHaveLength(1));
    const [request] = relayed;
    expect(request).toMatchObject({ senderId: ME.publicKey, recipientId: BEA.publicKey });
    expect(request!.timestamp).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    // The friend verifies it and opens it with their own key.
    expect(await verifyDirectMessageSignature(request!)).toBe(true);
    const envelope = base64ToBytes(request!.content);
    const opened = nacl.box.open(envelope.subarray(24), envelope.subarray(0, 24), base64ToBytes(ME.encryptionPublicKey), BEA.encryptionSecret);
    expect(new TextDecoder().decode(opened!)).toBe(text);
    await eventually(() => expect(shownTexts()).toEqual([text]));
    expect(box()!.value).toBe('');
  });

  it('967 "€" are refused with the exact text and stay in the box', async () => {
    await show();
    await write('€'.repeat(967));
    await sendWithEnter();
    expect(relayed).toEqual([]);
    expect(errorLine()).toBe('Message is too long (max ~2900 bytes).');
    expect(box()!.value).toBe('€'.repeat(967));
  });

  it('a refused send keeps the text in the box and shows the relay\'s error; a retry sends it', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(sendRelayDm).mockRejectedValueOnce(new Error('You can only message friends'));
    await show();
    await write('hello');
    await sendWithEnter();
    await eventually(() => expect(errorLine()).toBe('You can only message friends'));
    expect(box()!.value).toBe('hello');
    expect(console.error).toHaveBeenCalledWith('Failed to send direct message', expect.any(Error));
    relayAnswers();
    act(() => sendButton().click());
    await settle();
    await eventually(() => expect(relayed).toHaveLength(1));
    await eventually(() => expect(box()!.value).toBe(''));
    expect(errorLine()).toBeNull();
  });

  it('a failure without a text shows "Failed to send message"', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(sendRelayDm).mockRejectedValueOnce(new Error(''));
    await show();
    await write('hello');
    await sendWithEnter();
    await eventually(() => expect(errorLine()).toBe('Failed to send message'));
  });

  it('the button is disabled while the text is blank and while a send is on its way', async () => {
    let answer!: (message: DirectMessage) => void;
    vi.mocked(sendRelayDm).mockImplementationOnce((_url, request) => new Promise((resolve) => (answer = () => resolve({ id: 1, ...request }))));
    await show();
    expect(sendButton().disabled).toBe(true);
    await write('hi');
    expect(sendButton().disabled).toBe(false);
    await sendWithEnter();
    await eventually(() => expect(sendRelayDm).toHaveBeenCalledTimes(1));
    expect(sendButton().disabled).toBe(true);
    await sendWithEnter();
    expect(sendRelayDm).toHaveBeenCalledTimes(1);
    await act(async () => answer({} as DirectMessage));
    await settle();
    await eventually(() => expect(box()!.value).toBe(''));
    expect(sendButton().disabled).toBe(true);
  });

  it('each friend keeps a draft of their own: text written to Bea is never sent to Cal', async () => {
    await show();
    await write('for Bea only');
    act(() => useAppStore.getState().setActiveDmFriendPublicKey(CAL.publicKey));
    await settle();
    expect(box()!.value).toBe('');
    await sendWithEnter();
    expect(relayed).toEqual([]);
    await write('for Cal');
    await sendWithEnter();
    await eventually(() => expect(relayed.map((r) => r.recipientId)).toEqual([CAL.publicKey]));
    act(() => useAppStore.getState().setActiveDmFriendPublicKey(BEA.publicKey));
    await settle();
    expect(box()!.value).toBe('for Bea only');
  });

  it.each(['answer first', 'relay copy first'])('a sent message shows once (%s)', async (order) => {
    if (order === 'relay copy first') {
      vi.mocked(sendRelayDm).mockImplementationOnce(async (_url, request) => {
        await receiveDirectMessage(RELAY, { id: 42, ...request }, me);
        return { id: 42, ...request };
      });
    } else {
      vi.mocked(sendRelayDm).mockImplementationOnce(async (_url, request) => {
        queueMicrotask(() => void receiveDirectMessage(RELAY, { id: 42, ...request }, me));
        return { id: 42, ...request };
      });
    }
    await show();
    await write('once');
    await sendWithEnter();
    // Signature checks and decryption may take more turns than a quiet store shows on a busy machine.
    await vi.waitFor(() => expect(shownTexts()).toEqual(['once']), { timeout: 10_000 });
    // And it stays one copy once everything has settled.
    await settle();
    expect(shownTexts()).toEqual(['once']);
    expect(stored(BEA.publicKey)).toEqual(['once']);
  });
});

describe('opening a conversation', () => {
  it('shows the local copy first, then the relay page; verified and decrypted, others dropped', async () => {
    localStorage.setItem(`dm-history:${BEA.publicKey}`, JSON.stringify([{ ...wireMessage(BEA, ME, 'x', { id: 1 }), content: 'cached' }]));
    let answer!: (page: DirectMessage[]) => void;
    vi.mocked(fetchDmHistory).mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    await show();
    expect(shownTexts()).toEqual(['cached']);
    await act(async () =>
      answer([
        wireMessage(BEA, ME, 'one', { id: 1, timestamp: '2025-06-01T10:00:00.000Z' }),
        wireMessage(BEA, CAL, 'for Cal', { id: 2, timestamp: '2025-06-01T10:01:00.000Z' }),
        { ...wireMessage(BEA, ME, 'forged', { id: 3 }), timestamp: '2025-06-01T10:02:00.000Z' },
        { ...wireMessage(ME, BEA, 'mine', { id: 4, timestamp: '2025-06-01T10:03:00.000Z' }), content: wireMessage(ME, BEA, 'x').content },
        wireMessage(ME, BEA, 'reply', { id: 5, timestamp: '2025-06-01T10:04:00.000Z' }),
      ]),
    );
    await settle();
    await vi.waitFor(() => expect(shownTexts()).toEqual(['one', 'reply']), { timeout: 10_000 });
  });

  it('a message that arrives while the page is on its way is kept', async () => {
    let answer!: (page: DirectMessage[]) => void;
    vi.mocked(fetchDmHistory).mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    await show();
    await act(async () => {
      await receiveDirectMessage(RELAY, wireMessage(BEA, ME, 'meanwhile', { id: 9, timestamp: '2025-06-01T11:00:00.000Z' }), me);
    });
    await act(async () => answer([wireMessage(BEA, ME, 'older', { id: 8, timestamp: '2025-06-01T10:00:00.000Z' })]));
    await settle();
    await vi.waitFor(() => expect(shownTexts()).toEqual(['older', 'meanwhile']), { timeout: 10_000 });
  });

  it('is marked read here and on the relay only while the window is visible', async () => {
    useAppStore.setState({ dmUnread: { [BEA.publicKey]: 3 } });
    setVisibility('hidden');
    await show();
    expect(markDmConversationRead).not.toHaveBeenCalled();
    expect(useAppStore.getState().dmUnread[BEA.publicKey]).toBe(3);
    setVisibility('visible');
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    expect(markDmConversationRead).toHaveBeenCalledWith(RELAY, BEA.publicKey);
    expect(useAppStore.getState().dmUnread[BEA.publicKey]).toBe(0);
  });

  it('a friend without a key is asked for at their relay; a key found there opens the box', async () => {
    setFriend(BEA.publicKey, { encryptionPublicKey: '' });
    vi.mocked(fetchFriends).mockResolvedValueOnce([
      { publicKey: BEA.publicKey, username: 'Bea', pfp: null, encryptionPublicKey: BEA.encryptionPublicKey, since: 'x' },
    ]);
    await show();
    expect(fetchFriends).toHaveBeenCalledWith(RELAY);
    await eventually(() => expect(box()).not.toBeNull());
    await eventually(() => expect(fetchDmHistory).toHaveBeenCalledTimes(2));
  });
});

describe('older pages', () => {
  const page = (count: number, startMinute: number) =>
    Array.from({ length: count }, (_, i) =>
      wireMessage(BEA, ME, `m${startMinute + i}`, { id: `p${startMinute + i}`, timestamp: new Date(Date.UTC(2025, 5, 1, 0, startMinute + i)).toISOString() }),
    );

  async function scrollToTop() {
    const list = view.container.querySelector<HTMLElement>('[data-message-list]')!;
    list.scrollTop = 0;
    await act(async () => void list.dispatchEvent(new Event('scroll')));
    await settle();
  }

  it.each<[string, number, boolean]>([
    ['a full older page leaves more history', 50, true],
    ['an older page of 49 ends the history', 49, false],
    ['an empty older page ends the history', 0, false],
  ])('%s', async (_case, olderCount, more) => {
    vi.mocked(fetchDmHistory).mockResolvedValueOnce(page(50, 1000));
    await show();
    await eventually(() => expect(stored(BEA.publicKey)).toHaveLength(50));
    vi.mocked(fetchDmHistory).mockResolvedValueOnce(page(olderCount, 1000 - olderCount));
    await scrollToTop();
    expect(vi.mocked(fetchDmHistory).mock.calls[1]![3]).toEqual({ before: page(1, 1000)[0]!.timestamp });
    await eventually(() => expect(stored(BEA.publicKey)).toHaveLength(50 + olderCount));
    if (more) {
      expect(topLine()?.textContent).toBe('');
      vi.mocked(fetchDmHistory).mockResolvedValue([]);
      await scrollToTop();
      await eventually(() => expect(fetchDmHistory).toHaveBeenCalledTimes(3));
    } else {
      await eventually(() => expect(topLine()?.textContent).toBe('This is the beginning of the conversation'));
      await scrollToTop();
      expect(fetchDmHistory).toHaveBeenCalledTimes(2);
    }
  });

  it('shows a spinner above the rows while an older page loads', async () => {
    vi.mocked(fetchDmHistory).mockResolvedValueOnce(page(50, 1000));
    await show();
    await eventually(() => expect(stored(BEA.publicKey)).toHaveLength(50));
    let answer!: (messages: DirectMessage[]) => void;
    vi.mocked(fetchDmHistory).mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    await scrollToTop();
    await eventually(() => expect(topLine()?.querySelector('[role="progressbar"]')).not.toBeNull());
    await act(async () => answer([]));
    await settle();
    expect(topLine()?.querySelector('[role="progressbar"]')).toBeNull();
  });

  it('a failed older page is logged and keeps what is shown', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(fetchDmHistory).mockResolvedValueOnce(page(50, 1000));
    await show();
    await eventually(() => expect(stored(BEA.publicKey)).toHaveLength(50));
    vi.mocked(fetchDmHistory).mockRejectedValueOnce(new Error('down'));
    await scrollToTop();
    expect(logged).toHaveBeenCalledWith('Failed to load earlier messages', expect.any(Error));
    expect(stored(BEA.publicKey)).toHaveLength(50);
  });
});

describe('message content in a conversation', () => {
  it('loads no picture: the address is shown as a link', async () => {
    const fetchSpy = vi.fn();
    vi.stubGlobal('fetch', fetchSpy);
    vi.mocked(fetchDmHistory).mockResolvedValueOnce([wireMessage(BEA, ME, 'look https://pics.test/cat.png', { id: 1 })]);
    await show();
    await eventually(() => expect(view.container.querySelector('[data-link-url="https://pics.test/cat.png"]')).not.toBeNull());
    // The message's picture; the rows' own avatars are no part of it.
    expect(view.container.querySelector('[data-message-content] img')).toBeNull();
    expect(fetchSpy).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });
});
