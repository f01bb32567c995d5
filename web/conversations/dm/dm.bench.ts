// Timing of a direct-message conversation with a relay page of 50 messages: the signature checks,
// the checks with the envelopes opened, the 50 rows drawn, the whole opening of the conversation
// in its view, and one message sent from Enter to its confirmed row with a relay that answers at
// once. The page's own cryptography throughout (platform Ed25519, NaCl boxes); only the relay is
// faked. Prints figures, asserts nothing.
// Run from web/: npx vitest bench --run conversations/dm/dm.bench.ts

import { MantineProvider } from '@mantine/core';
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { bench, describe, vi } from 'vitest';
import { fetchDmHistory, sendRelayDm } from '../../foundation/session/endpoints';
import { useAppStore } from '../../foundation/store/appStore';
import type { DirectMessage, Friend } from '../../foundation/model';
import { setVisibility } from '../../foundation/testing/fakeNotification';
import { ConversationMessages, DirectMessageView } from './DirectMessageView';
import { openHistoryPage } from './dmReceived';
import { dmChatMessages } from './dmRows';
import { useDmSendState } from './dmSendState';
import { verifyDirectMessageSignature } from './dmSignature';
import { BEA, CAL, ME, friendOf, identityOf, pressKey, typeInto, wireMessage, type TestPerson } from './testing/dmTestKit';

vi.mock('../../foundation/session/endpoints', () => ({
  fetchDmHistory: vi.fn(),
  fetchFriends: vi.fn(async () => []),
  markDmConversationRead: vi.fn(async () => undefined),
  sendRelayDm: vi.fn(),
}));
vi.mock('../../foundation/host/frameworkCommands', () => ({ shellOpen: vi.fn(async () => {}) }));
// The message list reads the signed-in identity itself.
vi.mock('../../foundation/identity/IdentityGate', () => ({ useIdentity: () => ({ identity: me }) }));

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const PAGE = 50;
const me = identityOf(ME);
const viewer = { publicKey: me.publicKey, username: me.username };
const FRIENDS: Friend[] = [friendOf(BEA), friendOf(CAL)];

const TEXTS = [
  'are you around tonight?',
  'yes, after eight — what did you have in mind',
  'the new map, https://example.com/maps/42 looks good',
  'sounds good :smile:',
  'ok see you then',
];

/** The newest page of the conversation with the friend as the relay answers it, both directions. */
function relayPage(friend: TestPerson, tag: string): DirectMessage[] {
  return Array.from({ length: PAGE }, (_, i) => {
    const fromFriend = i % 3 !== 2;
    const timestamp = new Date(Date.UTC(2025, 5, 1, 10, i)).toISOString();
    const text = `${TEXTS[i % TEXTS.length]} (${i})`;
    return fromFriend
      ? wireMessage(friend, ME, text, { id: `${tag}${i}`, timestamp })
      : wireMessage(ME, friend, text, { id: `${tag}${i}`, timestamp });
  });
}

const PAGES: Record<string, DirectMessage[]> = {
  [BEA.publicKey]: relayPage(BEA, 'b'),
  [CAL.publicKey]: relayPage(CAL, 'c'),
};
const BEA_FRIEND = FRIENDS[0]!;

vi.mocked(fetchDmHistory).mockImplementation(async (_url, _me, friendKey) => PAGES[friendKey] ?? []);
let nextRelayId = 1;
vi.mocked(sendRelayDm).mockImplementation(async (_url, request) => ({ id: `sent${nextRelayId++}`, ...request }));

setVisibility('visible');
localStorage.clear();
useAppStore.setState({ friends: FRIENDS, activeDmFriendPublicKey: null, dmCache: {}, dmUnread: {} });

const stored = (key: string) => useAppStore.getState().dmCache[key]?.messages.length ?? 0;

/** Resolves once the condition holds, checked at every change of the conversations or the send state. */
function until(condition: () => boolean): Promise<void> {
  return new Promise((resolve) => {
    const unsubscribe: (() => void)[] = [];
    const check = () => {
      if (!condition()) return;
      unsubscribe.forEach((stop) => stop());
      unsubscribe.length = 0;
      resolve();
    };
    unsubscribe.push(useAppStore.subscribe(check), useDmSendState.subscribe(check));
    check();
  });
}

/** Forgets the conversation here and in the local copy, so opening it asks the relay again. */
function forget(key: string): void {
  localStorage.removeItem(`dm-history:${key}`);
  useAppStore.setState((s) => {
    const dmCache = { ...s.dmCache };
    delete dmCache[key];
    return { dmCache };
  });
}

function mountView() {
  const container = document.createElement('div');
  document.body.appendChild(container);
  const root = createRoot(container);
  act(() => root.render(createElement(MantineProvider, null, createElement(DirectMessageView, { identity: me }))));
  return container;
}

describe(`a relay page of ${PAGE} direct messages`, () => {
  const page = PAGES[BEA.publicKey]!;
  let opened: DirectMessage[] = [];
  void openHistoryPage(page, me, BEA_FRIEND).then((result) => (opened = result.messages));

  bench(`verify: ${PAGE} signature checks`, async () => {
    await Promise.all(page.map((message) => verifyDirectMessageSignature(message)));
  });

  bench(`verify and open: ${PAGE} signature checks and envelopes opened`, async () => {
    await openHistoryPage(page, me, BEA_FRIEND);
  });

  bench(`render: the ${PAGE} rows of the message list (and unmount)`, () => {
    const rows = dmChatMessages(opened, viewer, BEA_FRIEND);
    const container = document.createElement('div');
    document.body.appendChild(container);
    const root = createRoot(container);
    act(() =>
      root.render(
        createElement(
          MantineProvider,
          null,
          createElement(ConversationMessages, { friend: BEA_FRIEND, messages: rows, hasMoreHistory: true, isLoadingOlder: false, onFetchOlder: () => {} }),
        ),
      ),
    );
    act(() => root.unmount());
    container.remove();
  });
});

describe(`the conversation view (${PAGE}-message pages, relay answering at once)`, () => {
  const container = mountView();
  let flip = false;

  bench(`open a conversation: relay page fetched, verified, opened and ${PAGE} rows drawn (switching between two friends)`, async () => {
    flip = !flip;
    const key = flip ? BEA.publicKey : CAL.publicKey;
    forget(key);
    await act(async () => {
      useAppStore.getState().setActiveDmFriendPublicKey(key);
      await until(() => stored(key) === PAGE);
    });
  });

  const box = () => container.querySelector<HTMLInputElement>('input[type="text"]')!;
  let sent = 0;

  bench(
    `send one message: Enter to the confirmed row (conversation of ${PAGE} to ${PAGE + 30} messages)`,
    async () => {
      const key = BEA.publicKey;
      const before = stored(key);
      act(() => typeInto(box(), `message number ${sent++}, see you at eight`));
      await act(async () => {
        pressKey(box(), 'Enter');
        await until(() => stored(key) === before + 1 && useDmSendState.getState().sending[key] !== true);
      });
    },
    {
      time: 0,
      iterations: 30,
      warmupTime: 0,
      warmupIterations: 3,
      setup: async () => {
        // The conversation with Bea open, holding just the relay's page.
        await act(async () => {
          useAppStore.getState().setActiveDmFriendPublicKey(null);
        });
        forget(BEA.publicKey);
        await act(async () => {
          useAppStore.getState().setActiveDmFriendPublicKey(BEA.publicKey);
          await until(() => stored(BEA.publicKey) === PAGE);
        });
      },
    },
  );
});
