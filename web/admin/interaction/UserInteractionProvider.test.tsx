import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MemberItem } from '../../conversations/members/MemberItem';
import { useAppStore } from '../../foundation/store/appStore';
import { acting } from '../../foundation/testing/railTestKit';
import { fakeServer, resetStore } from '../../foundation/testing/rootTestKit';
import { testMember } from '../../foundation/testing/testMember';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { OUTSIDE_PROVIDER_TEXT, UserInteractionProvider, useUserInteraction } from './UserInteractionProvider';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));
vi.mock('../../foundation/identity/IdentityGate', () => ({ useIdentity: () => ({ identity: { publicKey: 'K-me', username: 'Me', pfp: null } }) }));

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
    useAppStore.getState().setMembers(SERVER, [testMember('K-me', 'Me'), testMember('K-tess', 'Tess')]);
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
