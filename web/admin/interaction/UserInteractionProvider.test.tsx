import { MantineProvider } from '@mantine/core';
import { act, type ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ConversationMessages } from '../../conversations/dm/DirectMessageView';
import { MemberItem } from '../../conversations/members/MemberItem';
import { MessageContent } from '../../messages/render/MessageContent';
import { MessageRow } from '../../messages/timeline/row/MessageRow';
import { useAppStore } from '../../foundation/store/appStore';
import { acting } from '../../foundation/testing/railTestKit';
import { fakeServer, resetStore } from '../../foundation/testing/rootTestKit';
import { testMember } from '../../foundation/testing/testMember';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { OUTSIDE_PROVIDER_TEXT, UserInteractionProvider, useUserInteraction } from './UserInteractionProvider';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));
vi.mock('../../foundation/identity/IdentityGate', () => ({ useIdentity: () => ({ identity: { publicKey: 'K-me', username: 'Me', pfp: null } }) }));

const VIEWER = { publicKey: 'K-me', username: 'Me', pfp: null, encryptionPublicKey: '', servers: [], sessionTokens: {}, favGifs: [] };
/** A key as servers write them, so a mention of it is read as one. */
const UMA = `Uma${'0'.repeat(40)}`;
const UMA_WROTE = { id: 1, content: `hi @${UMA}`, roomId: 'c1', senderId: UMA, senderName: 'Uma', timestamp: '2024-04-03T08:00:00Z' };

const SERVER = 'https://chat.example';

function NameButton({ user }: { user: ReturnType<typeof testMember> | null }) {
  const { openProfile } = useUserInteraction('K-tess', SERVER, user);
  return (
    <button type="button" data-name-button="" onClick={() => openProfile({ left: 0, top: 0, right: 10 })}>
      Tess
    </button>
  );
}

describe('UserInteractionProvider', () => {
  const view = useTestRoot();

  beforeEach(() => {
    resetStore();
    api.authedFetch.mockReset();
    api.authedFetch.mockImplementation(fakeServer({}).authedFetch);
    useAppStore.getState().setMembers(SERVER, [testMember('K-me', 'Me'), testMember('K-tess', 'Tess'), testMember(UMA, 'Uma')]);
  });

  it('useUserInteraction outside the provider says where the provider belongs', () => {
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => act(() => view.render(<NameButton user={null} />))).toThrow(OUTSIDE_PROVIDER_TEXT);
    quiet.mockRestore();
  });

  it('a member row inside the provider opens that member\u2019s card, by key', async () => {
    await act(async () =>
      view.render(
        <UserInteractionProvider>
          <MemberItem serverUrl={SERVER} publicKey="K-tess" identity={{ publicKey: 'K-me', username: 'Me', pfp: null }} dimmed={false} />
        </UserInteractionProvider>,
      ),
    );
    const row = document.querySelector<HTMLElement>('[data-member="K-tess"]')!;
    expect(row.getAttribute('role')).toBe('button');
    await acting(() => row.click());
    expect(document.querySelector('[data-profile-card="K-tess"]')!.textContent).toContain('Tess');
  });

  const PLACES: [string, () => ReactNode, string][] = [
    ['a message row: the sender name', () => <MessageRow message={UMA_WROTE} serverUrl={SERVER} identity={VIEWER} showHeader isFirst={false} />, '[data-sender-name]'],
    ['a message row: the sender picture', () => <MessageRow message={UMA_WROTE} serverUrl={SERVER} identity={VIEWER} showHeader isFirst={false} />, '[data-sender-avatar]'],
    ['a mention chip', () => <MessageContent content={`hi @${UMA}`} serverUrl={SERVER} identity={VIEWER} />, `[data-mention="${UMA}"]`],
  ];

  async function showInProvider(content: ReactNode) {
    await act(async () =>
      view.render(
        <MantineProvider>
          <UserInteractionProvider>{content}</UserInteractionProvider>
        </MantineProvider>,
      ),
    );
  }

  it.each(PLACES)('%s opens the member\u2019s card on a press and the member menu on a right-click', async (_where, content, css) => {
    await showInProvider(content());
    await acting(() => document.querySelector<HTMLElement>(css)!.click());
    expect(document.querySelector(`[data-profile-card="${UMA}"]`)!.textContent).toContain('Uma');
    await acting(() => {
      document.querySelector(css)!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 20, clientY: 30 }));
    });
    expect([...document.querySelectorAll('[role="menuitem"]')].map((item) => item.textContent)[0]).toBe('View Profile');
  });

  it('a mention in a direct conversation opens nothing: it belongs to no server', async () => {
    const row = { ...UMA_WROTE, roomId: `dm:${UMA}` };
    await showInProvider(
      <ConversationMessages
        friend={{ publicKey: UMA, relayServerUrl: SERVER }}
        messages={[row]}
        hasMoreHistory={false}
        isLoadingOlder={false}
        onFetchOlder={() => undefined}
      />,
    );
    const chip = document.querySelector<HTMLElement>(`[data-mention="${UMA}"]`)!;
    await acting(() => chip.click());
    await acting(() => {
      chip.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    });
    expect(document.querySelector('[data-profile-card]')).toBeNull();
    expect(document.querySelector('[role="menu"]')).toBeNull();
  });

  it('does nothing while the member record is null', async () => {
    await act(async () =>
      view.render(
        <UserInteractionProvider>
          <NameButton user={null} />
        </UserInteractionProvider>,
      ),
    );
    await acting(() => document.querySelector<HTMLElement>('[data-name-button]')!.click());
    expect(document.querySelector('[data-profile-card]')).toBeNull();
  });
});
