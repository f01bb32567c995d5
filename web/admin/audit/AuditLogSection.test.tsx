import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../foundation/store/appStore';
import { acting, buttonLabelled } from '../../foundation/testing/railTestKit';
import { json, resetStore } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { AUDIT_TEXTS, AuditLogSection } from './AuditLogSection';
import { AUDIT_PAGE_SIZE } from './auditPaging';
import { RETRY_LABEL } from '../common/AdminBits';

const api = vi.hoisted(() => ({ authedFetch: vi.fn(), invokeHost: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));
vi.mock('../../foundation/host/hostBridge', () => ({ isDesktopHost: true, invokeHost: api.invokeHost }));

const SERVER = 'https://chat.example';
const T = '2026-03-01T12:00:00.000Z';
const entry = (id: string, timestamp = T) => ({ id, activityName: 'kick', actor: { publicKey: 'K', username: 'Ann' }, target: { publicKey: 'T', username: 'Bob' }, timestamp });

describe('AuditLogSection', () => {
  const view = useTestRoot();
  const paths: string[] = [];
  let answer: (path: string) => Response | Promise<Response>;

  beforeEach(() => {
    resetStore();
    paths.length = 0;
    api.authedFetch.mockReset();
    api.authedFetch.mockImplementation(async (_server: string, path: string) => {
      paths.push(path);
      return answer(path);
    });
  });

  const rows = () => [...view.container.querySelectorAll('[data-audit-entry]')].map((row) => row.getAttribute('data-audit-entry'));
  const show = () => acting(() => view.render(<AuditLogSection serverUrl={SERVER} />));

  it.each<[string, () => Response | Promise<Response>, string]>([
    ['a 403 shows the permission text', () => json({ error: 'no' }, 403), AUDIT_TEXTS.forbidden],
    ['an empty log says so', () => json([]), AUDIT_TEXTS.empty],
  ])('%s', async (_name, first, text) => {
    answer = first;
    await show();
    expect(view.container.textContent).toContain(text);
    expect(view.container.querySelector('[data-load-failed]')).toBeNull();
  });

  it.each<[string, () => Response | Promise<Response>]>([
    ['a failed request', () => Promise.reject(new Error('offline'))],
    ['a server error', () => json({ error: 'boom' }, 500)],
    ['an answer that is not a list', () => json({ entries: [] })],
  ])('%s on the first page shows the error with a retry, not an empty log', async (_name, failing) => {
    answer = failing;
    await show();
    expect(view.container.textContent).toContain(AUDIT_TEXTS.loadFailed);
    expect(view.container.textContent).not.toContain(AUDIT_TEXTS.empty);
    expect(view.container.querySelector('[role="progressbar"]')).toBeNull();
    answer = () => json([entry('a')]);
    await acting(() => buttonLabelled(view.container, RETRY_LABEL)!.click());
    expect(rows()).toEqual(['a']);
    expect(view.container.textContent).toContain('Ann kicked Bob');
  });

  it('pages from the last time held, inclusively, and drops the boundary entries already shown', async () => {
    const first = [...Array.from({ length: AUDIT_PAGE_SIZE - 2 }, (_, i) => entry(`x${i}`, '2026-03-01T13:00:00.000Z')), entry('b0'), entry('b1')];
    answer = (path) => (path === '/history' ? json(first) : json([entry('b0'), entry('b1'), entry('b2')]));
    await show();
    expect(rows()).toHaveLength(AUDIT_PAGE_SIZE);
    await acting(() => buttonLabelled(view.container, AUDIT_TEXTS.loadMore)!.click());
    expect(paths[1]).toBe(`/history?before=${encodeURIComponent(T)}&inclusive=true`);
    expect(rows()).toEqual([...first.map((e) => e.id), 'b2']);
    expect(buttonLabelled(view.container, AUDIT_TEXTS.loadMore)).toBeNull();
  });

  it('a failed "Load more" keeps the entries, says so, and can be pressed again', async () => {
    const first = Array.from({ length: AUDIT_PAGE_SIZE }, (_, i) => entry(`x${i}`));
    answer = (path) => (path === '/history' ? json(first) : Promise.reject(new Error('offline')));
    await show();
    await acting(() => buttonLabelled(view.container, AUDIT_TEXTS.loadMore)!.click());
    expect(rows()).toHaveLength(AUDIT_PAGE_SIZE);
    expect(view.container.textContent).toContain(AUDIT_TEXTS.moreFailed);
    expect(buttonLabelled(view.container, AUDIT_TEXTS.loadMore)!.disabled).toBe(false);
  });

  it('shows a spinner only while the first page is on its way', async () => {
    let release: (r: Response) => void = () => undefined;
    answer = () => new Promise((resolve) => (release = resolve));
    await show();
    expect(view.container.querySelector('[role="progressbar"]')).not.toBeNull();
    await act(async () => release(json([entry('a')])));
    expect(view.container.querySelector('[role="progressbar"]')).toBeNull();
    expect(rows()).toEqual(['a']);
  });

  it('"Open Log Browser" needs access_log_browser, asks the host, reads "Opening…" meanwhile and logs a failure', async () => {
    answer = () => json([]);
    await show();
    expect(buttonLabelled(view.container, AUDIT_TEXTS.openBrowser)).toBeNull();
    await acting(() => useAppStore.setState({ myPermissions: { [SERVER]: ['access_log_browser'] } }));
    let fail: (error: Error) => void = () => undefined;
    api.invokeHost.mockReset();
    api.invokeHost.mockImplementation(() => new Promise((_resolve, reject) => (fail = reject)));
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await acting(() => buttonLabelled(view.container, AUDIT_TEXTS.openBrowser)!.click());
    expect(api.invokeHost).toHaveBeenCalledWith('open_log_browser');
    expect(buttonLabelled(view.container, AUDIT_TEXTS.opening)!.disabled).toBe(true);
    const problem = new Error('no window');
    await acting(() => fail(problem));
    expect(logged).toHaveBeenCalledWith('[audit-log] failed to open Log Browser:', problem);
    expect(buttonLabelled(view.container, AUDIT_TEXTS.openBrowser)!.disabled).toBe(false);
    logged.mockRestore();
  });
});
