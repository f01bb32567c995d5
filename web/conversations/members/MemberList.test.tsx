import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { fakeServer, resetStore } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { click, member, MY_KEY, rightClick, SERVER, testIdentity } from '../testing/conversationsTestKit';
import { MemberInteractionContext, type MemberInteractions } from '../../messages/timeline/member/memberInteraction';
import { MemberItem } from './MemberItem';
import { MemberList } from './MemberList';
import { isolatedTexts } from '../../foundation/testing/isolation';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));

// The members whose row was drawn (each drawing of a row asks for the member's display record).
const drawn = vi.hoisted(() => ({ keys: [] as string[] }));
vi.mock('../../messages/timeline/member/useMemberDisplay', async (importActual) => {
  const actual = await importActual<typeof import('../../messages/timeline/member/useMemberDisplay')>();
  return {
    ...actual,
    useMemberDisplay: (...args: Parameters<typeof actual.useMemberDisplay>) => {
      drawn.keys.push(args[1]);
      return actual.useMemberDisplay(...args);
    },
  };
});

const ROLES = [{ id: 'mods', name: 'Mods', color: '#ff0000', isBuiltIn: false, display: 'hoist' as const }];
const MEMBERS = [
  member('K-bob', 'bob', { avatarUrl: 'https://chat.example/bob.png' }),
  member('K-ann', 'ann', { customRoles: [{ id: 'mods', name: 'Mods', color: '#ff0000' }] }),
  member(MY_KEY, 'server-side-name', { nickname: null }),
  member('K-cy', 'cy'),
];

describe('MemberList', () => {
  const view = useTestRoot();
  const interactions: MemberInteractions = { openProfile: vi.fn(), onContextMenu: vi.fn() };

  beforeEach(() => {
    resetStore();
    const server = fakeServer({ 'GET /roles': ROLES, 'GET /users/K-new': () => new Promise<Response>(() => undefined) });
    api.authedFetch.mockReset().mockImplementation(server.authedFetch);
    vi.mocked(interactions.openProfile).mockReset();
    vi.mocked(interactions.onContextMenu).mockReset();
    useAppStore.getState().setRoles(SERVER, ROLES);
    useAppStore.getState().setMembers(SERVER, MEMBERS);
    useAppStore.getState().setPresences({ 'K-bob': 'online', 'K-ann': 'away', [MY_KEY]: 'do_not_disturb' });
  });

  async function show(withInteractions = true, identity = testIdentity({ pfp: 'data:image/png;base64,ME' })) {
    await act(async () =>
      view.root.render(
        <MemberInteractionContext.Provider value={withInteractions ? interactions : null}>
          <MemberList members={MEMBERS} serverUrl={SERVER} identity={identity} />
        </MemberInteractionContext.Provider>,
      ),
    );
  }

  const headers = () => [...view.container.querySelectorAll('[data-member-group]')].map((el) => el.textContent);
  const rows = () => [...view.container.querySelectorAll<HTMLElement>('[data-member]')];
  const rowOf = (key: string) => view.container.querySelector<HTMLElement>(`[data-member="${key}"]`)!;

  it('lists the groups with their counts and members, offline ones faint', async () => {
    await show();
    expect(headers()).toEqual(['Mods — 1', 'Online — 2', 'Offline — 1']);
    expect(rows().map((row) => row.textContent)).toEqual(['ann', 'bob', 'me', 'cy']);
    expect(rowOf('K-cy').style.opacity).toBe('0.5');
    expect(rowOf('K-bob').style.opacity).toBe('1');
    const mods = view.container.querySelector<HTMLElement>('[data-member-group="mods"]')!;
    expect(mods.style.color).toBe('#ff0000');
    // Role and member names are drawn direction-isolated.
    expect(isolatedTexts(mods)).toEqual(['Mods']);
    expect(isolatedTexts(rowOf('K-ann'))).toEqual(['ann']);
  });

  it('shows each picture, the placeholder without one, and the presence dot', async () => {
    await show();
    const picture = (key: string) => rowOf(key).querySelector('img')!.getAttribute('src')!;
    expect(picture('K-bob')).toBe('https://chat.example/bob.png');
    expect(picture(MY_KEY)).toBe('data:image/png;base64,ME');
    expect(picture('K-cy')).toMatch(/^data:image\/svg\+xml,/);
    const dot = (key: string) => rowOf(key).querySelector('[data-presence]')!.getAttribute('data-presence');
    expect([dot('K-ann'), dot(MY_KEY), dot('K-cy')]).toEqual(['away', 'do_not_disturb', 'offline']);
  });

  it('regroups when a presence changes', async () => {
    await show();
    act(() => useAppStore.getState().setPresence('K-cy', 'online'));
    expect(headers()).toEqual(['Mods — 1', 'Online — 3']);
  });

  it('opens the profile card at the row and the member menu, both for the member by key', async () => {
    await show();
    click(rowOf('K-bob'));
    expect(interactions.openProfile).toHaveBeenCalledWith(
      expect.objectContaining({ publicKey: 'K-bob', serverUrl: SERVER, user: expect.objectContaining({ username: 'bob' }) }),
      expect.objectContaining({ left: expect.any(Number), top: expect.any(Number) }),
    );
    rightClick(rowOf('K-ann'));
    expect(interactions.onContextMenu).toHaveBeenCalledWith(expect.objectContaining({ publicKey: 'K-ann' }), expect.anything());
  });

  it('is not pressable while no profile card exists', async () => {
    await show(false);
    expect(rowOf('K-bob').getAttribute('role')).toBeNull();
    expect(rowOf('K-bob').style.cursor).toBe('default');
  });

  it('draws nothing without an identity; an unknown member is a round placeholder until known', async () => {
    await show(true, null as never);
    expect(rows()).toEqual([]);
    await act(async () => view.root.render(<MemberItem serverUrl={SERVER} publicKey="K-new" identity={testIdentity()} dimmed={false} />));
    expect(rowOf('K-new').textContent).toBe('');
    expect(rowOf('K-new').querySelector('img')).toBeNull();
  });
});

describe('MemberList with many members', () => {
  const view = useTestRoot();
  // m000 to m099 online, m100 to m299 offline.
  const many = Array.from({ length: 300 }, (_, i) => member(`K-m${String(i).padStart(3, '0')}`, `m${String(i).padStart(3, '0')}`));
  const firstHundredOnline = Object.fromEntries(many.slice(0, 100).map((m) => [m.publicKey, 'online' as const]));
  // Rows: "Online" header at 4, its members from 25 every 49 px; "Offline" header at 4,936, its
  // members from 4,957.
  const offlineTop = (i: number) => 4957 + (i - 100) * 49;

  beforeEach(() => {
    resetStore();
    api.authedFetch.mockReset().mockImplementation(fakeServer({ 'GET /roles': [] }).authedFetch);
    useAppStore.getState().setRoles(SERVER, []);
    useAppStore.getState().setMembers(SERVER, many);
    useAppStore.getState().setPresences(firstHundredOnline);
  });

  async function show() {
    await act(async () => view.root.render(<MemberList members={many} serverUrl={SERVER} identity={testIdentity()} />));
  }

  const scroller = () => view.container.querySelector<HTMLElement>('.member-pane-scroll')!;
  const headers = () => [...view.container.querySelectorAll('[data-member-group]')].map((el) => el.textContent);
  const rowKeys = () => [...view.container.querySelectorAll<HTMLElement>('[data-member]')].map((row) => row.dataset.member);

  /** Scrolls the pane as the browser would, with a scroller `height` px high. */
  function scrollTo(top: number, height: number) {
    const element = scroller();
    Object.defineProperty(element, 'clientHeight', { configurable: true, value: height });
    act(() => {
      element.scrollTop = top;
      element.dispatchEvent(new Event('scroll'));
    });
  }

  it('draws only the rows in view and a few beyond, and the rows further down once scrolled to', async () => {
    await show();
    expect(headers()).toEqual(['Online — 100']);
    expect(rowKeys()[0]).toBe('K-m000');
    expect(rowKeys().length).toBeLessThan(30);
    expect(rowKeys()).not.toContain('K-m250');
    expect(scroller().tabIndex).toBe(0);

    scrollTo(offlineTop(250), 490);
    expect(rowKeys()).toContain('K-m250');
    expect(rowKeys()).not.toContain('K-m000');
    expect(headers()).toEqual([]);

    scrollTo(4900, 490);
    expect(headers()).toEqual(['Offline — 200']);
    expect(rowKeys()).toContain('K-m099');
    expect(rowKeys()).toContain('K-m100');
  });

  it('draws as many rows as the scroller is high', async () => {
    await show();
    scrollTo(0, 200);
    const few = rowKeys().length;
    scrollTo(0, 1000);
    expect(rowKeys().length).toBe(few + 16);
  });

  it('keeps the view on the same member when members below it move above it', async () => {
    await show();
    scrollTo(offlineTop(250) + 10, 490);
    act(() => useAppStore.getState().setPresence('K-m299', 'online'));
    expect(headers()).toEqual([]);
    expect(scroller().scrollTop).toBe(offlineTop(250) + 49 + 10);
    expect(rowKeys()).toContain('K-m250');

    // A scroll whose event has not come yet: the view is held where the scroller is.
    scroller().scrollTop = offlineTop(200) + 49;
    act(() => useAppStore.getState().setPresence('K-m298', 'online'));
    expect(scroller().scrollTop).toBe(offlineTop(200) + 49 + 49);
    expect(rowKeys()).toContain('K-m200');
  });

  it('draws no row again for a presence snapshot that moves nobody, and only the changed member\'s row for one that does', async () => {
    await show();
    drawn.keys = [];
    act(() => useAppStore.getState().seedPresences({ ...firstHundredOnline, 'K-m001': 'away' }, Date.now()));
    expect(drawn.keys).toEqual(['K-m001']);
    drawn.keys = [];
    act(() => useAppStore.getState().seedPresences({ ...firstHundredOnline, 'K-m001': 'away' }, Date.now()));
    expect(drawn.keys).toEqual([]);
  });
});
