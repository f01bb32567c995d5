import { beforeEach, describe, expect, it, vi } from 'vitest';
import { UserInteractionProvider } from '../interaction/UserInteractionProvider';
import { acting, buttonLabelled } from '../../foundation/testing/railTestKit';
import { json, resetStore } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { RETRY_LABEL } from '../common/AdminBits';
import { MEMBERS_TEXTS as T, MembersRolesSection } from './MembersRolesSection';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));
vi.mock('../../foundation/identity/IdentityGate', () => ({ useIdentity: () => ({ identity: { publicKey: 'K-me', username: 'Me', pfp: null } }) }));

const MEMBERS = [
  { publicKey: 'K-own', username: 'Olive', role: 'owner' },
  { publicKey: 'K-adm', username: 'Adam', role: 'admin', customRoles: [{ id: 'r1', name: 'Helpers', color: '#112233' }] },
  { publicKey: 'K-tess', username: 'tess', nickname: 'Tess' },
];
const ROLES = [
  { id: 'owner', name: 'Owner', isBuiltIn: true },
  { id: 'r1', name: 'Helpers', color: '#112233' },
  { id: 'r2', name: 'Artists', color: '#445566' },
  { id: 'member', name: 'Member', isBuiltIn: true },
];

describe('MembersRolesSection', () => {
  const view = useTestRoot();
  let routes: Record<string, () => Response | Promise<Response>>;
  const posts: string[] = [];

  beforeEach(() => {
    resetStore();
    posts.length = 0;
    routes = { 'GET /members': () => json(MEMBERS), 'GET /roles': () => json(ROLES) };
    api.authedFetch.mockReset();
    api.authedFetch.mockImplementation(async (_s: string, path: string, init: RequestInit = {}) => {
      const key = `${init.method ?? 'GET'} ${path}`;
      if (init.method === 'POST') posts.push(`${path} ${String(init.body)}`);
      return (routes[key] ?? (() => json({ error: 'not found' }, 404)))();
    });
  });

  const show = () =>
    acting(() =>
      view.render(
        <UserInteractionProvider>
          <MembersRolesSection serverUrl="https://chat.example" />
        </UserInteractionProvider>,
      ),
    );
  const row = (key: string) => view.container.querySelector<HTMLElement>(`[data-member-row="${key}"]`)!;

  it('lists members with their chips: no base-role chip for admins', async () => {
    await show();
    expect(view.container.textContent).toContain('3 members');
    expect(row('K-own').textContent).toContain('owner');
    expect(row('K-adm').textContent).not.toContain('admin');
    expect(row('K-adm').textContent).toContain('Helpers');
    expect(row('K-tess').textContent).toContain('Tess');
  });

  it('the role menu offers assignable roles not held; assigning adds one chip, once', async () => {
    routes['POST /roles/r2/assign'] = () => json({ ok: true });
    await show();
    await acting(() => buttonLabelled(row('K-adm'), T.addRole)!.click());
    const items = [...row('K-adm').querySelectorAll('[role="menuitem"]')].map((i) => i.textContent);
    expect(items).toEqual(['Artists']);
    await acting(() => (row('K-adm').querySelector('[role="menuitem"]') as HTMLElement).click());
    expect(posts).toEqual(['/roles/r2/assign {"publicKey":"K-adm"}']);
    expect(row('K-adm').querySelectorAll('button[title^="Remove "]')).toHaveLength(2);
    expect(row('K-adm').querySelector('[role="menu"]')).toBeNull();
  });

  it.each<[string, () => Response | Promise<Response>, string | null]>([
    ['a refusal with its error', () => json({ error: 'Rank too low' }, 403), 'Rank too low'],
    ['a refusal without error', () => json({}, 500), T.removeFailed],
    ['a failed request (nothing changes, no message)', () => Promise.reject(new Error('x')), null],
  ])('removing a role: %s keeps the chip', async (_name, answer, message) => {
    routes['POST /roles/r1/unassign'] = answer;
    await show();
    await acting(() => row('K-adm').querySelector<HTMLButtonElement>('button[title="Remove Helpers role"]')!.click());
    expect(row('K-adm').textContent).toContain('Helpers');
    expect(view.container.querySelector('[role="alert"]')?.textContent ?? null).toBe(message);
  });

  it('a failed load says so with a retry instead of "0 members"', async () => {
    routes['GET /members'] = () => Promise.reject(new Error('offline'));
    await show();
    expect(view.container.textContent).toContain(T.loadFailed);
    expect(view.container.textContent).not.toContain('0 members');
    expect(view.container.querySelector('[role="progressbar"]')).toBeNull();
    routes['GET /members'] = () => json(MEMBERS);
    await acting(() => buttonLabelled(view.container, RETRY_LABEL)!.click());
    expect(view.container.textContent).toContain('3 members');
  });
});
