import { MantineProvider } from '@mantine/core';
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { BLOCK_UNREACHABLE_TEXT, friendActions } from '../../foundation/friends/useFriendActions';
import { useAppStore } from '../../foundation/store/appStore';
import type { Friend } from '../../foundation/model';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { menuItem } from '../testing/conversationsTestKit';
import { DirectMessageView } from './DirectMessageView';
import { DmHeader } from './DmHeader';
import { BEA, ME, RELAY, friendOf, identityOf } from './testing/dmTestKit';
import { isolatedTexts, OVERRIDE_NAME } from '../../foundation/testing/isolation';

const identity = identityOf(ME);
vi.mock('../../foundation/identity/IdentityGate', () => ({
  useIdentity: () => ({ identity, servers: identity.servers }),
}));
vi.mock('../../foundation/session/endpoints', () => ({
  fetchDmHistory: vi.fn(async () => []),
  fetchFriends: vi.fn(async () => []),
  markDmConversationRead: vi.fn(async () => undefined),
  sendRelayDm: vi.fn(),
}));

const view = useTestRoot();

beforeEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
  useAppStore.setState({ friends: [friendOf(BEA)], activeDmFriendPublicKey: BEA.publicKey, presences: {}, dmCache: {} });
});

async function show() {
  view.render(
    <MantineProvider>
      <DmHeader showMemberPane={false} onToggleMemberPane={() => {}} />
      <DirectMessageView identity={identity} />
    </MantineProvider>,
  );
  await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
}

const header = () => view.container.querySelector<HTMLElement>('[data-region="dm-header"]')!;
const labels = () => [...header().querySelectorAll('[aria-label]')].map((e) => e.getAttribute('aria-label'));

function setFriend(change: Partial<Friend>) {
  useAppStore.setState({ friends: [friendOf(BEA, change)] });
}

describe('the friend in the header', () => {
  it.each<[string, string | undefined, string]>([
    ['no presence known', undefined, 'offline'],
    ['a presence', 'idle', 'idle'],
  ])('%s: shows "%s"', async (_case, presence, shown) => {
    if (presence) useAppStore.setState({ presences: { [BEA.publicKey]: presence as never } });
    await show();
    expect(header().querySelector('[data-presence]')!.textContent).toBe(shown);
  });

  it.each<[string, Partial<Friend>, string[]]>([
    ['not verified', {}, ['Verify safety number']],
    ['verified', { safetyNumberVerified: true }, ['Safety number verified']],
    ['no encryption key', { encryptionPublicKey: '' }, ["Hasn't set up encryption yet"]],
    [
      'a key mismatch',
      { crossServerKeyMismatch: true },
      ["This contact's key differs between servers you share — verify their safety number before trusting this conversation.", 'Verify safety number'],
    ],
  ])('%s', async (_case, change, expected) => {
    setFriend(change);
    await show();
    const marks = labels().filter((label) => label !== 'Member list' && label !== 'Friend options');
    expect(marks).toEqual(expected);
  });

  it('the shield opens the safety-number dialog', async () => {
    await show();
    act(() => header().querySelector<HTMLElement>('button[aria-label="Verify safety number"]')!.click());
    expect(document.body.querySelector('[role="dialog"]')?.textContent).toContain('Verify Bea');
  });

  it('no active friend: only the bar', async () => {
    useAppStore.setState({ activeDmFriendPublicKey: null });
    await show();
    expect(labels()).toEqual(['Member list']);
  });
});

it("draws the friend's name in the header direction-isolated", async () => {
  setFriend({ username: OVERRIDE_NAME });
  await show();
  expect(isolatedTexts(header())).toContain(OVERRIDE_NAME);
});

describe('the friend menu', () => {
  async function choose(label: string) {
    act(() => header().querySelector<HTMLElement>('button[aria-label="Friend options"]')!.click());
    await act(async () => menuItem(label).click());
  }

  it.each<[string, 'removeFriendship' | 'block', Error, string]>([
    ['Remove Friend', 'removeFriendship', new Error('Not friends'), 'Not friends'],
    ['Remove Friend', 'removeFriendship', new Error(''), 'Failed to remove friend'],
    ['Block User', 'block', new Error(BLOCK_UNREACHABLE_TEXT), BLOCK_UNREACHABLE_TEXT],
    ['Block User', 'block', new Error(''), 'Failed to block user'],
  ])('"%s" failing shows a banner until "Dismiss"', async (label, action, error, banner) => {
    vi.spyOn(friendActions, action).mockRejectedValue(error);
    await show();
    await choose(label);
    const alert = header().querySelector('[role="alert"]')!;
    expect(alert.textContent).toBe(`${banner}Dismiss`);
    act(() => [...alert.querySelectorAll('button')].find((b) => b.textContent === 'Dismiss')!.click());
    expect(header().querySelector('[role="alert"]')).toBeNull();
  });

  it('"Remove Friend" asks the relay; "Block User" every server', async () => {
    const remove = vi.spyOn(friendActions, 'removeFriendship').mockResolvedValue();
    const block = vi.spyOn(friendActions, 'block').mockResolvedValue();
    await show();
    await choose('Remove Friend');
    await choose('Block User');
    expect(remove).toHaveBeenCalledWith(RELAY, BEA.publicKey);
    expect(block).toHaveBeenCalledWith(identity.servers, BEA.publicKey);
  });

  it('once the friend is removed the conversation pane has nobody to show', async () => {
    vi.spyOn(friendActions, 'removeFriendship').mockImplementation(async (_url, key) => useAppStore.getState().removeFriend(key));
    await show();
    await choose('Remove Friend');
    expect(view.container.textContent).toContain('Select a conversation or start a new one.');
  });
});
