import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { acting, buttonLabelled, inputWithPlaceholder, typeInto } from '../../foundation/testing/railTestKit';
import { json } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import type { ServerEntry } from '../../foundation/model';
import { RETRY_LABEL } from '../common/AdminBits';
import { LogBrowser } from './LogBrowser';
import { LOG_PAGE_SIZE } from './logModel';
import { LOG_TEXTS } from './logTexts';

const api = vi.hoisted(() => ({ authedFetch: vi.fn(), servers: [] as ServerEntry[] }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));
vi.mock('../../foundation/identity/IdentityGate', () => ({ useIdentity: () => ({ servers: api.servers }) }));

const A = 'https://a.example';
const B = 'https://b.example';
const server = (url: string, name: string): ServerEntry => ({ id: name, name, url });
const T = '2026-03-01T12:00:00.000Z';
const audit = (id: string, timestamp = T) => ({ id, activityName: 'kick', actor: { publicKey: 'KEY-ANN', username: 'Ann' }, target: { publicKey: 'KEY-BOB', username: 'Bob' }, timestamp });
const message = (id: number, content: string, timestamp = T) => ({ id, channelId: 'c1', senderId: 'SENDERKEY123', content, timestamp });

type Answer = Response | Promise<Response>;

describe('LogBrowser', () => {
  const view = useTestRoot();
  const asked: string[] = [];
  let answer: (url: string, path: string) => Answer;

  /** Owner of A, nothing listed anywhere unless a test says otherwise. */
  const standard = (url: string, path: string): Answer => {
    if (path === '/me/permissions') return json({ role: url === A ? 'owner' : 'member', permissions: url === B ? ['access_log_browser'] : [] });
    return json([]);
  };

  beforeEach(() => {
    asked.length = 0;
    api.servers = [server(A, 'Alpha')];
    answer = standard;
    api.authedFetch.mockReset();
    api.authedFetch.mockImplementation(async (url: string, path: string) => {
      asked.push(`${url}${path}`);
      return answer(url, path);
    });
  });

  const show = () => acting(() => view.render(<LogBrowser />));
  const text = () => view.container.textContent ?? '';
  const rows = () => [...view.container.querySelectorAll('[data-log-row]')].map((row) => `${row.getAttribute('data-log-row')}:${row.getAttribute('data-row-id')}`);
  const tab = (name: string) => acting(() => view.container.querySelector<HTMLButtonElement>(`[data-log-tab="${name}"]`)!.click());
  const filterInput = () => inputWithPlaceholder(view.container, LOG_TEXTS.filterPlaceholder)!;
  const listAsks = () => asked.filter((p) => !p.endsWith('/me/permissions') && !p.includes('/log-browser/channels') && !p.includes('/log-browser/users'));

  it('an identity without servers says so and has nothing to browse', async () => {
    api.servers = [];
    await show();
    expect(text()).toContain(LOG_TEXTS.noServers);
    expect(text()).toContain(LOG_TEXTS.nothingToBrowse);
    expect(asked).toEqual([]);
  });

  it('admits the owner (without a permission list) and holders of the permission; refusals and failures are left out', async () => {
    api.servers = [server(A, 'Alpha'), server('https://x.example', 'Refuses'), server(B, 'Beta'), server('https://y.example', 'Offline')];
    answer = (url, path) => {
      if (url === 'https://x.example') return json({ error: 'no' }, 403);
      if (url === 'https://y.example') return Promise.reject(new Error('offline'));
      if (path === '/me/permissions' && url === A) return json({ role: 'owner' });
      return standard(url, path);
    };
    await show();
    const buttons = [...view.container.querySelectorAll('[data-log-server]')].map((b) => b.textContent);
    expect(buttons).toEqual(['Alpha', 'Beta']);
    // The first admitted server is chosen and the All tab asks for the three lists at once.
    expect(listAsks().sort()).toEqual([`${A}/log-browser/history`, `${A}/log-browser/media`, `${A}/log-browser/messages`]);
  });

  it('with no server admitted it says why', async () => {
    api.servers = [server(B, 'Beta')];
    answer = (_url, path) => (path === '/me/permissions' ? json({ role: 'member', permissions: [] }) : json([]));
    await show();
    expect(text()).toContain(LOG_TEXTS.noneAdmitted);
    expect(text()).toContain(LOG_TEXTS.nothingToBrowse);
  });

  it.each([
    ['timeline', `${A}/log-browser/history`, LOG_TEXTS.emptyTimeline],
    ['messages', `${A}/log-browser/messages`, LOG_TEXTS.emptyMessages],
    ['files', `${A}/log-browser/media`, LOG_TEXTS.emptyFiles],
  ])('the %s tab asks for its own list and says when it is empty', async (name, path, empty) => {
    await show();
    asked.length = 0;
    await tab(name);
    expect(listAsks()).toEqual([path]);
    expect(text()).toContain(empty);
  });

  it('the All tab merges the three lists newest first', async () => {
    answer = (url, path) => {
      if (path === '/log-browser/history') return json([audit('a1', '2026-03-01T12:00:01.000Z')]);
      if (path === '/log-browser/messages') return json([message(7, 'hello', '2026-03-01T12:00:02.000Z')]);
      if (path === '/log-browser/media') return json([{ id: 'f1', url: '/uploads/media/x.png', mimeType: 'image/png', sizeBytes: 1536, uploaderKey: 'UPLOADER9', createdAt: '2026-03-01T12:00:00.000Z' }]);
      return standard(url, path);
    };
    await show();
    expect(rows()).toEqual(['message:7', 'activity:a1', 'file:f1']);
    expect(text()).toContain('#c1 · SENDERKE…: hello');
    expect(text()).toContain('Ann kicked Bob');
    expect(text()).toContain('UPLOADER… uploaded /uploads/media/x.png (1.5 KB)');
  });

  it('a timeline page of 50 offers "Load more", asks from the last time inclusively and drops the rows already shown', async () => {
    const first = [...Array.from({ length: LOG_PAGE_SIZE - 2 }, (_, i) => audit(`x${i}`, '2026-03-01T13:00:00.000Z')), audit('b0'), audit('b1')];
    answer = (url, path) => {
      if (path === '/log-browser/history') return json(first);
      if (path.startsWith('/log-browser/history?')) return json([audit('b0'), audit('b1'), audit('b2')]);
      return standard(url, path);
    };
    await show();
    await tab('timeline');
    expect(rows()).toHaveLength(LOG_PAGE_SIZE);
    await acting(() => buttonLabelled(view.container, LOG_TEXTS.loadMore)!.click());
    expect(asked[asked.length - 1]).toBe(`${A}/log-browser/history?before=${encodeURIComponent(T)}&inclusive=true`);
    expect(rows()).toEqual([...first.map((e) => `activity:${e.id}`), 'activity:b2']);
    expect(buttonLabelled(view.container, LOG_TEXTS.loadMore)).toBeNull();
  });

  describe('an answer for an older query is dropped', () => {
    it.each(['messages', 'all'])('typing quickly in the %s tab shows only the final text’s rows', async (name) => {
      const held: ((r: Response) => void)[] = [];
      answer = (url, path) => {
        if (path.includes('filter=old')) return new Promise<Response>((resolve) => held.push(() => resolve(json(path.includes('messages') ? [message(1, 'old row')] : []))));
        if (path.includes('filter=new') && path.includes('messages')) return json([message(2, 'new row')]);
        return standard(url, path);
      };
      await show();
      await tab(name);
      await acting(() => typeInto(filterInput(), 'old'));
      await acting(() => typeInto(filterInput(), 'new'));
      expect(text()).toContain('new row');
      await act(async () => held.forEach((release) => release(json([message(1, 'old row')]))));
      expect(text()).toContain('new row');
      expect(text()).not.toContain('old row');
    });

    it('a late answer of the previous tab does not land in the new one', async () => {
      let release: () => void = () => undefined;
      answer = (url, path) => {
        if (path === '/log-browser/history') return new Promise<Response>((resolve) => (release = () => resolve(json([audit('late')]))));
        if (path === '/log-browser/messages') return json([message(3, 'current')]);
        return standard(url, path);
      };
      await show();
      await tab('timeline');
      await tab('messages');
      await act(async () => release());
      expect(rows()).toEqual(['message:3']);
    });
  });

  it.each([
    ['timeline', 'a failed request', () => Promise.reject(new Error('offline'))],
    ['messages', 'a server error', () => json({ error: 'boom' }, 500)],
    ['all', 'an answer that is not a list', () => json({ rows: [] })],
  ])('the %s tab shows %s as an error with Retry, never as an empty list', async (name, _what, failing) => {
    let failingNow = true;
    answer = (url, path) => (path.startsWith('/log-browser/') && !path.includes('channels') && !path.includes('users') && failingNow ? failing() : standard(url, path));
    await show();
    await tab(name);
    expect(text()).toContain(LOG_TEXTS.loadFailed);
    expect(text()).not.toContain(LOG_TEXTS.emptyAll);
    expect(text()).not.toContain(LOG_TEXTS.emptyTimeline);
    expect(text()).not.toContain(LOG_TEXTS.emptyMessages);
    expect(view.container.querySelector('[role="progressbar"]')).toBeNull();
    failingNow = false;
    await acting(() => buttonLabelled(view.container, RETRY_LABEL)!.click());
    expect(text()).not.toContain(LOG_TEXTS.loadFailed);
  });

  it.each([
    ['timeline', { error: 'Cannot read the filter near "x"' }, 'Cannot read the filter near "x"'],
    ['all', {}, 'Invalid filter.'],
  ])('a refused filter in the %s tab shows the explanation and no rows', async (name, body, shown) => {
    answer = (url, path) => (path.includes('filter=') ? json(body, 400) : path.startsWith('/log-browser/history') ? json([audit('a')]) : standard(url, path));
    await show();
    await tab(name);
    expect(rows()).toEqual(['activity:a']);
    await acting(() => typeInto(filterInput(), 'x'));
    expect(text()).toContain(shown);
    expect(rows()).toEqual([]);
  });

  it('choosing another server empties the scope and asks the new server', async () => {
    api.servers = [server(A, 'Alpha'), server(B, 'Beta')];
    answer = (url, path) => (path === '/log-browser/channels' ? json([{ id: 'c1', name: 'general', type: 'text' }]) : standard(url, path));
    await show();
    await acting(() => view.container.querySelector<HTMLButtonElement>('[data-select-menu="channel"] button')!.click());
    await acting(() => view.container.querySelector<HTMLElement>('[data-option-value="c1"]')!.click());
    await acting(() => typeInto(filterInput(), 'x'));
    expect(buttonLabelled(view.container, LOG_TEXTS.clear)).not.toBeNull();
    expect(asked).toContain(`${A}/log-browser/messages?channelId=c1&filter=x`);
    await acting(() => view.container.querySelector<HTMLButtonElement>(`[data-log-server="${B}"]`)!.click());
    expect(filterInput().value).toBe('');
    expect(buttonLabelled(view.container, LOG_TEXTS.clear)).toBeNull();
    expect(asked).toContain(`${B}/log-browser/messages`);
  });

  it('a message past the server\'s own limit is cut in the All and Messages tabs, with a note', async () => {
    const huge = 'word '.repeat(200_000);
    answer = (url, path) => (path.startsWith('/log-browser/messages') ? json([message(1, huge)]) : standard(url, path));
    await show();
    const line = () => view.container.querySelector('[data-log-row="message"]')!.textContent!;
    expect(line()).toContain('… 996,000 more characters not shown');
    expect(line().length).toBeLessThan(4_200);
    await tab('messages');
    expect(line()).toContain('… 996,000 more characters not shown');
    expect(line().length).toBeLessThan(4_200);
  });
});
