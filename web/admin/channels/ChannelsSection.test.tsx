import { beforeEach, describe, expect, it, vi } from 'vitest';
import { acting, buttonLabelled, typeInto } from '../../foundation/testing/railTestKit';
import { json } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { CHANNELS_TEXTS as T } from './channelsModel';
import { ChannelsSection } from './ChannelsSection';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));

const DELETED_CHANNEL = { id: 'old', name: 'old', type: 'text', messageCount: 1, deletedByUsername: 'Ann', deletedAt: '2026-01-02T03:04:05Z' };
const DELETED_GROUP = { id: 'g-old', name: 'Old', deletedChannelCount: 0, deletedAt: '2026-01-02T03:04:05Z' };

describe('ChannelsSection', () => {
  const view = useTestRoot();
  let answers: Record<string, () => Response>;
  const requests: string[] = [];

  beforeEach(() => {
    requests.length = 0;
    answers = {
      'GET /channel-groups': () => json([{ id: 'g1', name: 'Text', position: 0 }]),
      'GET /channels/deleted': () => json([DELETED_CHANNEL]),
      'GET /channel-groups/deleted': () => json([DELETED_GROUP]),
      'GET /me/permissions': () => json({ role: 'owner', permissions: [] }),
    };
    api.authedFetch.mockReset();
    api.authedFetch.mockImplementation(async (_s: string, path: string, init: RequestInit = {}) => {
      const key = `${init.method ?? 'GET'} ${path}`;
      requests.push(init.body === undefined ? key : `${key} ${String(init.body)}`);
      return answers[key]?.() ?? json({ ok: true });
    });
  });

  const show = () => acting(() => view.render(<ChannelsSection serverUrl="https://chat.example" />));
  const text = () => view.container.textContent ?? '';
  const changes = () => requests.filter((r) => !r.startsWith('GET'));

  it.each([
    ['an owner without manage_server in the list', { role: 'owner', permissions: [] }, true, true],
    ['a member holding delete_channel only', { role: 'member', permissions: ['delete_channel'] }, false, false],
  ])('%s: purge offered = %s, group management = %s', async (_name, permissions, purge, manage) => {
    answers['GET /me/permissions'] = () => json(permissions);
    if (!manage) answers['GET /channel-groups/deleted'] = () => json({ error: 'Missing permission' }, 403);
    await show();
    expect(text()).toContain('1 message · deleted by Ann');
    expect(buttonLabelled(view.container, T.restore)).not.toBeNull();
    expect(buttonLabelled(view.container, T.purge) !== null).toBe(purge);
    expect(buttonLabelled(view.container, T.rename) !== null).toBe(manage);
    expect(text().includes(T.deletedGroupsForbidden)).toBe(!manage);
  });

  it.each([
    ['its own name', 'Text'],
    ['blanks', '   '],
  ])('renaming a group to %s sends nothing', async (_name, typed) => {
    await show();
    await acting(() => buttonLabelled(view.container, T.rename)!.click());
    const input = view.container.querySelector<HTMLInputElement>('[data-channels-row="g1"] input')!;
    await acting(() => typeInto(input, typed));
    await acting(() => buttonLabelled(view.container, T.save)!.click());
    expect(changes()).toEqual([]);
    expect(buttonLabelled(view.container, T.rename)).not.toBeNull();
  });

  it('a refused restore shows its text under Deleted Channels and keeps the row', async () => {
    answers['POST /channels/old/restore'] = () => json({ error: 'Nope' }, 403);
    await show();
    await acting(() => buttonLabelled(view.container, T.restore)!.click());
    expect(text()).toContain("You don't have permission to restore channels.");
    expect(view.container.querySelector('[data-channels-row="deleted-channel-old"]')).not.toBeNull();
  });

  it('the purge-group confirmation for a group with no deleted channels, then the purge and reload', async () => {
    await show();
    const purges = [...view.container.querySelectorAll<HTMLButtonElement>('[data-channels-row="deleted-group-g-old"] button')].filter((b) => b.textContent === T.purge);
    await acting(() => purges[0]!.click());
    expect(document.body.textContent).toContain('This destroys the group and has no still-deleted channels left to take with it. It cannot be undone.');
    answers['GET /channel-groups/deleted'] = () => json([]);
    await acting(() => buttonLabelled(document.body, T.purgeForever)!.click());
    expect(changes()).toEqual(['DELETE /channel-groups/g-old/purge']);
    expect(text()).toContain(T.noDeletedGroups);
    expect(buttonLabelled(document.body, T.purgeForever)).toBeNull();
  });

  it('a deleted list that fails says so with Retry instead of reading as empty', async () => {
    answers['GET /channels/deleted'] = () => json({ error: 'down' }, 500);
    await show();
    expect(text()).toContain('Could not load the deleted channels.');
    expect(text()).not.toContain(T.noDeletedChannels);
  });
});
