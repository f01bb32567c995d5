// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bugReportBody, EMPTY_BUG_REPORT_DRAFT } from './bugReportRules';
import { BUG_REPORT_SERVICE_KEY, bugReportServiceUrl, DEFAULT_BUG_REPORT_SERVICE, serviceAddress, submitBugReport } from './bugReportService';

describe('the service address', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['https://bugs.example.org/', 'https://bugs.example.org'],
    ['https://bugs.example.org/api', 'https://bugs.example.org/api'],
    ['http://127.0.0.1:4000', 'http://127.0.0.1:4000'],
    ['http://bugs.example.org', null],
    ['https://user:secret@bugs.example.org', null],
    ['https://bugs.example.org?key=1', null],
    ['wss://bugs.example.org', null],
    ['not an address', null],
  ])('%s gives %s', (text, address) => {
    expect(serviceAddress(text)).toBe(address);
  });

  it('is the built-in default unless a usable one is stored', () => {
    expect(bugReportServiceUrl()).toBe(DEFAULT_BUG_REPORT_SERVICE);
    localStorage.setItem(BUG_REPORT_SERVICE_KEY, 'http://plain.example.org');
    expect(bugReportServiceUrl()).toBe(DEFAULT_BUG_REPORT_SERVICE);
    localStorage.setItem(BUG_REPORT_SERVICE_KEY, 'http://127.0.0.1:5000/');
    expect(bugReportServiceUrl()).toBe('http://127.0.0.1:5000');
  });
});

describe('submitBugReport', () => {
  const body = bugReportBody({ ...EMPTY_BUG_REPORT_DRAFT, title: 'T', reporterName: 'ann', description: 'D' }, '1.12.2');
  afterEach(() => vi.restoreAllMocks());

  function answering(status: number, text: string) {
    return vi.fn(async (_url: string | URL | Request, _init?: RequestInit) => new Response(text, { status }));
  }

  it('posts JSON without credentials to "/report-bug" under the address and gives the issue address', async () => {
    const fetchImpl = answering(200, '{"issueUrl":"https://tracker/1"}');
    expect(await submitBugReport(body, 'https://bugs.example.org', fetchImpl as typeof fetch)).toBe('https://tracker/1');
    const [url, init] = fetchImpl.mock.calls[0]!;
    expect(url).toBe('https://bugs.example.org/report-bug');
    expect(init).toMatchObject({ method: 'POST', credentials: 'omit', headers: { 'Content-Type': 'application/json' } });
    expect(Object.keys(init!.headers as object)).toEqual(['Content-Type']);
    expect(JSON.parse(init!.body as string)).toEqual(body);
  });

  it.each([
    [200, '{}', null, null],
    [200, 'filed', null, null],
    [500, '{"error":"Tracker down"}', null, 'Tracker down'],
    [502, '<html>Bad gateway</html>', null, 'Request failed (502)'],
  ])('a %i answer %s', async (status, text, url, failure) => {
    const sent = submitBugReport(body, 'https://bugs.example.org', answering(status, text) as typeof fetch);
    if (failure) await expect(sent).rejects.toThrow(failure);
    else expect(await sent).toBe(url);
  });
});
