import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { acting, buttonLabelled } from '../../foundation/testing/railTestKit';
import { json, resetStore } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { ARRANGE_TEXTS as T, ArrangeChannelsSection } from './ArrangeChannelsSection';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));

const SERVER = 'https://chat.example';

describe('ArrangeChannelsSection', () => {
  const view = useTestRoot();
  const requests: string[] = [];
  let channels: unknown[];
  let save: () => Response;

  beforeEach(() => {
    resetStore();
    requests.length = 0;
    channels = [
      { id: 'general', name: 'general', type: 'text', groupId: 'g1', position: 0 },
      { id: 'loose', name: 'loose', type: 'text', position: 0 },
    ];
    save = () => json({ ok: true });
    api.authedFetch.mockReset();
    api.authedFetch.mockImplementation(async (_s: string, path: string, init: RequestInit = {}) => {
      requests.push(init.body === undefined ? `${init.method ?? 'GET'} ${path}` : `${init.method} ${path} ${String(init.body)}`);
      if (init.method === 'PUT') return save();
      return path === '/channels' ? json(channels) : json([{ id: 'g1', name: 'Text', position: 0 }]);
    });
  });

  const show = () => acting(() => view.render(<ArrangeChannelsSection serverUrl={SERVER} />));
  const text = () => view.container.textContent ?? '';

  it('without manage_channel_groups it says so and loads nothing', async () => {
    useAppStore.getState().setMyPermissions(SERVER, ['delete_channel']);
    await show();
    expect(text()).toContain(T.forbidden);
    expect(requests).toEqual([]);
  });

  it('saves every channel, those in no group included', async () => {
    useAppStore.getState().setMyPermissions(SERVER, ['manage_channel_groups']);
    await show();
    await acting(() => buttonLabelled(view.container, T.save)!.click());
    expect(requests.at(-1)).toBe('PUT /channel-groups/arrangement {"groups":[{"id":"g1","channelIds":["general"]}],"ungroupedChannelIds":["loose"]}');
    expect(text()).toContain(T.saved);
  });

  it.each([
    ['403', () => json({ error: 'x' }, 403), T.refused, false],
    ['409 from an older list', () => json({ error: 'The channels changed. Reload.' }, 409), 'The channels changed. Reload.', true],
    ['500 without a text', () => json({}, 500), T.failed, false],
  ])('a refusal with %s shows its text (and a stale one loads the channels again)', async (_name, answer, shown, reloads) => {
    useAppStore.getState().setMyPermissions(SERVER, ['manage_channel_groups']);
    save = answer;
    await show();
    channels = [...channels, { id: 'late', name: 'late', type: 'text', groupId: 'g1', position: 1 }];
    await acting(() => buttonLabelled(view.container, T.save)!.click());
    expect(text()).toContain(shown);
    expect(view.container.querySelector('[data-arrange-channel="late"]') !== null).toBe(reloads);
  });
});
