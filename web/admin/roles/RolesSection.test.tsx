import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { acting, buttonLabelled, dialogPanel, typeInto } from '../../foundation/testing/railTestKit';
import { json, resetStore } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { useAppStore } from '../../foundation/store/appStore';
import { ROLE_DETAIL_TEXTS } from './RoleDetails';
import { ROLE_ROW_HEIGHT } from './roleListWindow';
import { ROLE_ROW_TEXTS } from './RoleRow';
import { ROLE_NAME_TEXTS } from './roleOrder';
import { ROLES_TEXTS as T, RolesSection } from './RolesSection';
import { SAVE_FAILED } from './rolesRequests';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));

const SERVER = 'https://chat.example';
const OWNER = { id: 'owner', name: 'Owner', color: '#e53e3e', isBuiltIn: true, display: 'none', permissions: ['kick_members', 'ban_members'] };
const MEMBER = { id: 'member', name: 'Member', color: '#68d391', isBuiltIn: true, display: 'none', permissions: [] };
const MODS = { id: 'mods', name: 'Mods', color: '#112233', isBuiltIn: false, display: 'none', permissions: ['kick_members'] };
const storeForm = (list: { id: string; name: string; color: string; isBuiltIn: boolean; display: string }[]) =>
  list.map(({ id, name, color, isBuiltIn, display }) => ({ id, name, color, isBuiltIn, display: display as 'none' }));

describe('RolesSection', () => {
  const view = useTestRoot();
  let roles: unknown[];
  let me: unknown;
  let put: () => Response | Promise<Response>;
  const puts: { id: string; name: string; color: string; display: string; permissions: string[] }[][] = [];

  beforeEach(() => {
    resetStore();
    puts.length = 0;
    roles = [MEMBER, MODS, OWNER];
    me = { permissions: ['kick_members', 'manage_roles'], role: 'owner', highestRolePosition: 0 };
    put = () => json({ ok: true });
    api.authedFetch.mockReset();
    api.authedFetch.mockImplementation(async (_s: string, path: string, init: RequestInit = {}) => {
      if (init.method === 'PUT') {
        puts.push(JSON.parse(String(init.body)));
        return put();
      }
      if (path === '/roles') return json(roles);
      if (path === '/permissions') return json(['kick_members', 'ban_members', 'brand_new']);
      if (path === '/me/permissions') return json(me);
      return json({ error: 'not found' }, 404);
    });
  });

  const show = () => acting(() => view.render(<RolesSection serverUrl={SERVER} />));
  const rows = () => [...view.container.querySelectorAll<HTMLElement>('[data-role-row]')];
  const rowIds = () => rows().map((row) => row.dataset.roleRow);
  const row = (id: string) => view.container.querySelector<HTMLElement>(`[data-role-row="${id}"]`)!;
  const permission = (id: string) => view.container.querySelector<HTMLInputElement>(`[data-permission="${id}"]`)!;
  const save = () => buttonLabelled(view.container, T.save)!;
  const notice = () => view.container.querySelector('[data-roles-notice]')?.textContent ?? null;
  const blur = (input: HTMLInputElement) => input.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
  const edit = async (input: HTMLInputElement, value: string) => {
    await acting(() => typeInto(input, value));
    await acting(() => blur(input));
  };

  it('creates, renames, recolours and grants, then saves the whole ordered list', async () => {
    await show();
    expect(rowIds()).toEqual(['owner', 'mods', 'member']);
    expect(row('mods').getAttribute('aria-selected')).toBe('true');
    expect(row('owner').textContent).toContain(ROLE_ROW_TEXTS.fixed);
    expect(permission('brand_new').parentElement!.textContent).toBe('brand_new');

    await acting(() => buttonLabelled(view.container, T.add)!.click());
    const fresh = rowIds()[2]!;
    expect(rowIds()).toEqual(['owner', 'mods', fresh, 'member']);
    expect(row(fresh).getAttribute('aria-selected')).toBe('true');

    await edit(row(fresh).querySelector<HTMLInputElement>('input:not([type])')!, 'Helpers');
    await edit(row(fresh).querySelector<HTMLInputElement>('input[type="color"]')!, '#abcdef');
    await acting(() => permission('kick_members').click());
    // Granting needs the viewer to hold the permission.
    expect(permission('ban_members').disabled).toBe(true);
    expect(permission('ban_members').closest('label')!.title).toBe(ROLE_DETAIL_TEXTS.notHeld);

    await acting(() => save().click());
    expect(puts).toEqual([
      [
        { id: 'owner', name: 'Owner', color: '#e53e3e', display: 'none', permissions: ['kick_members', 'ban_members'] },
        { id: 'mods', name: 'Mods', color: '#112233', display: 'none', permissions: ['kick_members'] },
        { id: fresh, name: 'Helpers', color: '#abcdef', display: 'none', permissions: ['kick_members'] },
        { id: 'member', name: 'Member', color: '#68d391', display: 'none', permissions: [] },
      ],
    ]);
    expect(notice()).toBe(T.saved);
  });

  it.each<[string, string]>([
    ['', ROLE_NAME_TEXTS.empty],
    ['  member ', ROLE_NAME_TEXTS.reserved('Member')],
    ['OWNER', ROLE_NAME_TEXTS.reserved('Owner')],
  ])('refuses the custom name %j before sending', async (name, text) => {
    await show();
    await edit(row('mods').querySelector<HTMLInputElement>('input:not([type])')!, name);
    await acting(() => save().click());
    expect(puts).toEqual([]);
    expect(notice()).toBe(text);
  });

  it('a custom role named "Owner" is ordinary: in its place, editable, without every permission', async () => {
    roles = [OWNER, { ...MODS, name: 'Owner' }, MEMBER];
    await show();
    expect(rowIds()).toEqual(['owner', 'mods', 'member']);
    expect(row('mods').getAttribute('aria-selected')).toBe('true');
    expect(row('mods').querySelector('button[title="Remove role"]')).not.toBeNull();
    expect(permission('ban_members').checked).toBe(false);
    expect(permission('kick_members').disabled).toBe(false);
  });

  it('the fixed roles show their notes; a removal changes only the working list', async () => {
    await show();
    await acting(() => row('owner').click());
    expect(view.container.textContent).toContain(ROLE_DETAIL_TEXTS.ownerLocked);
    expect(permission('ban_members').checked).toBe(true);
    await acting(() => row('member').click());
    expect(view.container.textContent).toContain(ROLE_DETAIL_TEXTS.memberLocked);
    await acting(() => row('mods').click());
    await acting(() => row('mods').querySelector<HTMLButtonElement>('button[title="Remove role"]')!.click());
    expect(rowIds()).toEqual(['owner', 'member']);
    expect(view.container.querySelector('[data-role-details]')).toBeNull();
    expect(puts).toEqual([]);
  });

  it('asks before making a role with one permission cosmetic; unticking gives "hoist"', async () => {
    await show();
    await acting(() => view.container.querySelector<HTMLInputElement>('[data-role-option="cosmetic"]')!.click());
    expect(dialogPanel()!.textContent).toContain('Make “Mods” cosmetic?');
    expect(dialogPanel()!.textContent).toContain('This one currently grants 1 permission — it will be cleared.');
    await acting(() => buttonLabelled(document.body, T.cosmeticConfirm)!.click());
    expect(permission('kick_members').checked).toBe(false);
    expect(view.container.textContent).toContain(ROLE_DETAIL_TEXTS.cosmeticNote);
    await acting(() => view.container.querySelector<HTMLInputElement>('[data-role-option="cosmetic"]')!.click());
    await acting(() => save().click());
    expect(puts[0]![1]).toMatchObject({ id: 'mods', display: 'hoist', permissions: [] });
  });

  it('a change of the roles elsewhere blocks the save until the admin reloads; its own echo does not', async () => {
    act(() => useAppStore.getState().setRoles(SERVER, storeForm([OWNER, MODS, MEMBER])));
    await show();
    // The echo of this section's own save.
    await acting(() => save().click());
    act(() => useAppStore.getState().setRoles(SERVER, storeForm([OWNER, MODS, MEMBER])));
    expect(view.container.querySelector('[data-roles-stale]')).toBeNull();

    const other = { id: 'new', name: 'Made elsewhere', color: '#000000', isBuiltIn: false, display: 'none', permissions: [] };
    await acting(() => useAppStore.getState().setRoles(SERVER, storeForm([OWNER, MODS, other, MEMBER])));
    expect(view.container.querySelector('[data-roles-stale]')!.textContent).toContain(T.changedElsewhere);
    expect(save().disabled).toBe(true);

    roles = [OWNER, MODS, other, MEMBER];
    await acting(() => buttonLabelled(view.container, T.reload)!.click());
    expect(view.container.querySelector('[data-roles-stale]')).toBeNull();
    expect(rowIds()).toEqual(['owner', 'mods', 'new', 'member']);
    expect(save().disabled).toBe(false);
  });

  it('with ten thousand roles draws only the rows in view, and the others as the list scrolls; the save sends them all', async () => {
    const many = Array.from({ length: 10_000 }, (_, i) => ({ ...MODS, id: `r${i}`, name: `Role ${i}` }));
    roles = [OWNER, ...many, MEMBER];
    await show();
    expect(rows().length).toBeLessThanOrEqual(20);
    expect(rowIds().slice(0, 2)).toEqual(['owner', 'r0']);
    const list = view.container.querySelector<HTMLElement>('[data-role-list]')!;
    list.scrollTop = 5_000 * ROLE_ROW_HEIGHT;
    await acting(() => list.dispatchEvent(new Event('scroll')));
    expect(rowIds()).toContain('r5000');
    expect(rows().length).toBeLessThanOrEqual(20);
    await acting(() => save().click());
    expect(puts[0]).toHaveLength(10_002);
  });

  it('dragging a role by its grip moves it, never onto Owner\'s or Member\'s place', async () => {
    roles = [OWNER, MODS, { ...MODS, id: 'fans', name: 'Fans' }, MEMBER];
    await show();
    // Rows 30 px apart, by their current place in the list.
    rows().forEach((element) => {
      element.getBoundingClientRect = () => {
        const top = Number(element.dataset.roleIndex) * 30;
        return { top, bottom: top + 29, left: 0, right: 320, width: 320, height: 29, x: 0, y: top, toJSON: () => ({}) };
      };
    });
    expect(row('owner').querySelector('[data-role-grip]')).toBeNull();
    expect(row('member').querySelector('[data-role-grip]')).toBeNull();
    const pointer = (type: string, target: Element, clientY: number) =>
      target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, clientY }));
    const drag = async (id: string, ...ys: number[]) => {
      const grip = row(id).querySelector('[data-role-grip]')!;
      await acting(() => pointer('pointerdown', grip, 0));
      for (const y of ys) await acting(() => pointer('pointermove', grip, y));
      await acting(() => pointer('pointerup', grip, ys.at(-1)!));
    };
    await drag('fans', 35);
    expect(rowIds()).toEqual(['owner', 'fans', 'mods', 'member']);
    // Over Owner and then Member the target stays on the last allowed row.
    await drag('fans', 65, 5);
    expect(rowIds()).toEqual(['owner', 'mods', 'fans', 'member']);
    await drag('mods', 95);
    expect(rowIds()).toEqual(['owner', 'mods', 'fans', 'member']);
    await acting(() => save().click());
    expect(puts[0]!.map((r) => r.id)).toEqual(['owner', 'mods', 'fans', 'member']);
  });

  it.each<[string, () => Response | Promise<Response>, string]>([
    ['a refusal with error', () => json({ error: 'You can only edit roles below your own rank' }, 403), 'You can only edit roles below your own rank'],
    ['a refusal without error', () => json({}, 500), SAVE_FAILED],
    ['a failed request', () => Promise.reject(new Error('offline')), SAVE_FAILED],
  ])('%s is shown and the edits stay', async (_name, answer, text) => {
    put = answer;
    await show();
    await acting(() => permission('kick_members').click());
    await acting(() => save().click());
    expect(notice()).toBe(text);
    expect(permission('kick_members').checked).toBe(false);
  });

  it('a failed load shows an empty list and cannot save; no position, no save', async () => {
    me = { permissions: [], role: 'owner' };
    await show();
    expect(rowIds()).toEqual(['owner', 'mods', 'member']);
    expect(save().disabled).toBe(true);
    api.authedFetch.mockImplementation(async () => json({ error: 'down' }, 500));
    view.remount();
    await show();
    expect(rowIds()).toEqual([]);
    expect(save().disabled).toBe(true);
  });
});
