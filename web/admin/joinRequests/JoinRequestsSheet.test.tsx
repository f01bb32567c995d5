import { beforeEach, describe, expect, it, vi } from 'vitest';
import { acting, buttonLabelled } from '../../foundation/testing/railTestKit';
import { json } from '../../foundation/testing/rootTestKit';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { RETRY_LABEL } from '../common/AdminBits';
import { JOIN_REQUEST_TEXTS, JoinRequestsSheet } from './JoinRequestsSheet';

const api = vi.hoisted(() => ({ authedFetch: vi.fn() }));
vi.mock('../../foundation/session/apiClient', () => ({ authedFetch: api.authedFetch }));

const SERVER = 'https://chat.example';
const PENDING = [
  { publicKey: 'K/1', username: 'tess', joinedAt: 1_770_000_000 },
  { publicKey: 'K2', username: 'Uma', pfp: 'https://x/p.png', joinedAt: 1_770_000_000 },
];

describe('JoinRequestsSheet', () => {
  const view = useTestRoot();
  const calls: string[] = [];
  let answer: (method: string, path: string) => Response | Promise<Response>;

  beforeEach(() => {
    calls.length = 0;
    api.authedFetch.mockReset();
    api.authedFetch.mockImplementation(async (_s: string, path: string, init: RequestInit = {}) => {
      calls.push(`${init.method ?? 'GET'} ${path}`);
      return answer(init.method ?? 'GET', path);
    });
  });

  const rows = () => [...document.body.querySelectorAll('[data-join-request]')].map((r) => r.getAttribute('data-join-request'));
  const show = () => acting(() => view.render(<JoinRequestsSheet open onClose={() => undefined} serverUrl={SERVER} serverName="Home" />));

  it('a failed load shows the error with a retry instead of "No pending requests"', async () => {
    answer = () => Promise.reject(new Error('offline'));
    await show();
    expect(document.body.textContent).toContain(JOIN_REQUEST_TEXTS.loadFailed);
    expect(document.body.textContent).not.toContain(JOIN_REQUEST_TEXTS.empty);
    answer = () => json(PENDING);
    await acting(() => buttonLabelled(document.body, RETRY_LABEL)!.click());
    expect(rows()).toEqual(['K/1', 'K2']);
    // The first letter stands in for a missing picture.
    expect(document.body.querySelector('[data-join-request="K/1"]')!.textContent).toContain('T');
  });

  it.each<[string, 'approve' | 'deny', () => Response | Promise<Response>, string[]]>([
    ['an approval the server accepts removes the row', 'approve', () => json({ ok: true }), ['K2']],
    ['a denial the server accepts removes the row', 'deny', () => json({ ok: true }), ['K2']],
    ['a refused approval leaves the row', 'approve', () => json({ error: 'no' }, 403), ['K/1', 'K2']],
    ['an approval that fails outright leaves the row', 'approve', () => Promise.reject(new Error('offline')), ['K/1', 'K2']],
  ])('%s', async (_name, decision, decided, left) => {
    answer = (method) => (method === 'GET' ? json(PENDING) : decided());
    await show();
    const row = document.body.querySelector('[data-join-request="K/1"]')!;
    const label = decision === 'approve' ? JOIN_REQUEST_TEXTS.approve : JOIN_REQUEST_TEXTS.deny;
    await acting(() => [...row.querySelectorAll('button')].find((b) => b.textContent === label)!.click());
    expect(calls).toContain(`POST /members/K%2F1/${decision}`);
    expect(rows()).toEqual(left);
  });

  it('an empty list says so', async () => {
    answer = () => json([]);
    await show();
    expect(document.body.textContent).toContain(JOIN_REQUEST_TEXTS.empty);
    expect(document.body.textContent).toContain(JOIN_REQUEST_TEXTS.emptyLine);
  });
});
