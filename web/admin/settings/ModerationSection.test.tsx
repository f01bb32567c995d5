import { beforeEach, describe, expect, it, vi } from 'vitest';
import { acting, buttonLabelled } from '../../foundation/testing/railTestKit';
import { json } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { RETRY_LABEL } from '../common/AdminBits';
import { MODERATION_TEXTS, ModerationSection } from './ModerationSection';
import { MODERATION_SWITCHES, NEED_MANAGE_SERVER } from './serverSettingsModel';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));

const SERVER = 'https://chat.example';
type Route = (body: unknown) => Response | Promise<Response>;
const SETTINGS = { gifApiKeySet: false, retainRolesOnRejoin: false, showDeletedMessages: true, dmsDisabled: false, serverMessagesChannelId: null };
const OWNER_ROUTES: Record<string, Route> = {
  'GET /server-settings': () => json(SETTINGS),
  'GET /me/permissions': () => json({ permissions: ['manage_server'], role: 'admin' }),
  'GET /channels': () => json([{ id: 'c1', name: 'general', type: 'text' }, { id: 'v1', name: 'talk', type: 'voice' }]),
  'GET /server-settings/history': () => json([{ id: '1', key: 'server_messages_channel', to: 'none', actorPublicKey: 'ABCDEFGHIJ', timestamp: '2026-03-01T12:00:00.000Z' }]),
  'GET /admin/bans': () => json([{ publicKey: 'KB', username: 'Vic', banReason: 'spam' }]),
  'PATCH /server-settings': () => json({ ok: true }),
  'POST /admin/unban': () => json({ ok: true }),
};

describe('ModerationSection', () => {
  const view = useTestRoot();
  const sent: { key: string; body: unknown }[] = [];
  let routes: Record<string, Route>;

  beforeEach(() => {
    sent.length = 0;
    routes = { ...OWNER_ROUTES };
    api.authedFetch.mockReset();
    api.authedFetch.mockImplementation(async (_s: string, path: string, init: RequestInit = {}) => {
      const key = `${init.method ?? 'GET'} ${path}`;
      const body = typeof init.body === 'string' ? JSON.parse(init.body) : undefined;
      sent.push({ key, body });
      const route = routes[key];
      return route ? route(body) : json({ error: 'not found' }, 404);
    });
  });

  const show = () => acting(() => view.render(<ModerationSection serverUrl={SERVER} />));
  const switchOf = (key: string) => view.container.querySelector<HTMLButtonElement>(`[data-setting-switch="${key}"]`);
  const text = () => view.container.textContent ?? '';

  it('shows the loaded values with their descriptions, the text channels, the bans and the history', async () => {
    await show();
    expect(switchOf('showDeletedMessages')!.getAttribute('aria-checked')).toBe('true');
    expect(text()).toContain(MODERATION_SWITCHES[1]!.on);
    expect(text()).toContain(MODERATION_SWITCHES[0]!.off);
    expect([...view.container.querySelectorAll('option')].map((o) => o.textContent)).toEqual(['No channel', '#general']);
    expect(text()).toContain('Vic');
    expect(text()).toContain(MODERATION_TEXTS.permanent);
    expect(text()).toContain('Server messages channel: None');
    expect(text()).toContain('by ABCDEFGH…');
    expect(text()).not.toContain(MODERATION_TEXTS.onlyManagers);
  });

  it.each(['GET /server-settings', 'GET /me/permissions', 'GET /channels'])(
    'a failed %s shows the error with a retry, never switches that read off',
    async (failing) => {
      routes[failing] = () => Promise.reject(new Error('offline'));
      await show();
      expect(text()).toContain(MODERATION_TEXTS.loadFailed);
      expect(switchOf('retainRolesOnRejoin')).toBeNull();
      for (const row of MODERATION_SWITCHES) expect(text()).not.toContain(row.off);
      routes[failing] = OWNER_ROUTES[failing]!;
      await acting(() => buttonLabelled(view.container, RETRY_LABEL)!.click());
      expect(switchOf('showDeletedMessages')!.getAttribute('aria-checked')).toBe('true');
    },
  );

  it('toggling sends the opposite value, flips the switch, says "Saved!" and reloads the history', async () => {
    await show();
    await acting(() => switchOf('dmsDisabled')!.click());
    expect(sent.filter((s) => s.key === 'PATCH /server-settings').map((s) => s.body)).toEqual([{ dmsDisabled: true }]);
    expect(switchOf('dmsDisabled')!.getAttribute('aria-checked')).toBe('true');
    expect(text()).toContain(MODERATION_TEXTS.saved);
    expect(sent.filter((s) => s.key === 'GET /server-settings/history')).toHaveLength(2);
  });

  it.each<[string, Route, string]>([
    ['403', () => json({ error: 'no' }, 403), NEED_MANAGE_SERVER],
    ['another refusal with its error', () => json({ error: 'Try later' }, 409), 'Try later'],
    ['a refusal without error', () => json({}, 500), MODERATION_TEXTS.failed],
    ['a failed request', () => Promise.reject(new Error('x')), MODERATION_TEXTS.failed],
  ])('a %s keeps the value and shows its text', async (_name, refusal, message) => {
    routes['PATCH /server-settings'] = refusal;
    await show();
    await acting(() => switchOf('retainRolesOnRejoin')!.click());
    expect(switchOf('retainRolesOnRejoin')!.getAttribute('aria-checked')).toBe('false');
    expect(view.container.querySelector('[role="alert"]')!.textContent).toBe(message);
  });

  it('choosing "No channel" sends null', async () => {
    routes['GET /server-settings'] = () => json({ ...SETTINGS, serverMessagesChannelId: 'c1' });
    await show();
    const select = view.container.querySelector('select')!;
    await acting(() => {
      select.value = '';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(sent.find((s) => s.key === 'PATCH /server-settings')!.body).toEqual({ serverMessagesChannelId: null });
  });

  it('a viewer with only ban_members sees the settings locked but can unban', async () => {
    routes['GET /me/permissions'] = () => json({ permissions: ['ban_members'], role: 'member' });
    await show();
    await acting(() => switchOf('dmsDisabled')!.click());
    expect(sent.some((s) => s.key === 'PATCH /server-settings')).toBe(false);
    expect(text()).toContain(MODERATION_TEXTS.onlyManagers);
    expect(view.container.querySelector('select')!.disabled).toBe(true);
    await acting(() => buttonLabelled(view.container, MODERATION_TEXTS.unban)!.click());
    expect(sent.find((s) => s.key === 'POST /admin/unban')!.body).toEqual({ targetPublicKey: 'KB' });
    expect(view.container.querySelector('[data-ban-row]')).toBeNull();
    expect(text()).toContain(MODERATION_TEXTS.bansEmpty);
  });

  it.each<[string, Route, string]>([
    ['a 403 says the permission is needed', () => json({ error: 'no' }, 403), 'Requires the Ban Members permission.'],
    ['before the answer, the same', () => new Promise<Response>(() => {}), 'Requires the Ban Members permission.'],
    ['a failed request says it failed, with a retry', () => Promise.reject(new Error('offline')), MODERATION_TEXTS.bansLoadFailed],
  ])('banned list: %s', async (_name, route, message) => {
    routes['GET /admin/bans'] = route;
    await show();
    expect(view.container.querySelector('[data-ban-list]')!.textContent).toContain(message);
  });
});
