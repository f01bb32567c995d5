import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTestRoot } from '../../foundation/testing/testRoot';
import { BugReportDialog } from './BugReportDialog';
import { BUG_REPORT_DRAFT_KEY, EMPTY_BUG_REPORT_DRAFT } from './bugReportRules';

const flush = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

function type(element: HTMLInputElement | HTMLTextAreaElement, value: string) {
  const proto = element instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  act(() => {
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(element, value);
    element.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const input = (field: string) => document.querySelector<HTMLInputElement>(`[data-bug-report-input="${field}"]`)!;
const submitButton = () => document.querySelector<HTMLButtonElement>('[data-bug-report-submit]')!;
const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === text)!;
const stored = () => JSON.parse(localStorage.getItem(BUG_REPORT_DRAFT_KEY) ?? 'null');

describe('BugReportDialog', () => {
  const view = useTestRoot();
  let open: boolean;
  const setShow = vi.fn((show: boolean) => {
    open = show;
    draw();
  });
  let appVersion = '1.12.2';

  function draw() {
    view.render(<BugReportDialog showReportBug={open} setShowReportBug={setShow} identity={{ username: 'ann' }} appVersion={appVersion} />);
  }

  async function openSheet() {
    open = true;
    draw();
    await flush();
  }

  beforeEach(() => {
    localStorage.clear();
    appVersion = '1.12.2';
    setShow.mockClear();
  });
  afterEach(() => vi.unstubAllGlobals());

  it('opens on the stored draft with the current user name, and keeps every keystroke across a closing', async () => {
    localStorage.setItem(BUG_REPORT_DRAFT_KEY, JSON.stringify({ ...EMPTY_BUG_REPORT_DRAFT, title: 'Old', reporterName: 'someone else' }));
    await openSheet();
    expect(input('title').value).toBe('Old');
    expect(document.activeElement).toBe(input('title'));
    const name = document.querySelector<HTMLInputElement>('[data-bug-report-field="reporterName"] input')!;
    expect([name.value, name.disabled, name.tabIndex]).toEqual(['ann', true, -1]);
    type(input('title'), 'Crash on start');
    type(input('behaviour'), 'It closes');
    expect(stored()).toEqual({ ...EMPTY_BUG_REPORT_DRAFT, title: 'Crash on start', reporterName: 'ann', behaviour: 'It closes' });
    act(() => button('Cancel').click());
    expect(setShow).toHaveBeenLastCalledWith(false);
    view.remount();
    await openSheet();
    expect([input('title').value, input('behaviour').value]).toEqual(['Crash on start', 'It closes']);
  });

  it('explains a disabled submit on hover, and shows "—" without a version', async () => {
    appVersion = '';
    await openSheet();
    expect(document.querySelector('[data-bug-report-version]')!.textContent).toBe('Version—');
    expect(submitButton().disabled).toBe(true);
    act(() => submitButton().parentElement!.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
    expect(document.querySelector('[role="tooltip"]')!.textContent).toBe('Enter a title first');
    type(input('title'), 'Crash');
    expect(document.querySelector('[role="tooltip"]')!.textContent).toBe('Add a description, behaviour, or reproduction steps');
    type(input('reproduction'), '1. open');
    expect([submitButton().disabled, document.querySelector('[role="tooltip"]')]).toEqual([false, null]);
  });

  it("shows the service's failure under the form and keeps the draft", async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{"error":"Tracker down"}', { status: 500 })));
    await openSheet();
    type(input('title'), 'Crash');
    type(input('description'), 'Details');
    act(() => submitButton().click());
    await flush();
    expect(document.querySelector('[data-bug-report-error]')!.textContent).toBe('Tracker down');
    expect(stored()).toMatchObject({ title: 'Crash', description: 'Details' });
    expect(submitButton().textContent).toBe('Submit Report');
  });

  it('keeps the fields read-only while the report is on its way, then empties form and draft and thanks', async () => {
    let answer!: (response: Response) => void;
    const fetchMock = vi.fn(() => new Promise<Response>((resolve) => (answer = resolve)));
    vi.stubGlobal('fetch', fetchMock);
    await openSheet();
    type(input('title'), 'Crash');
    type(input('description'), 'Details');
    act(() => submitButton().click());
    expect(submitButton().textContent).toBe('Submitting...');
    expect([input('title').readOnly, input('description').readOnly]).toEqual([true, true]);
    type(input('description'), 'Details and a late line');
    expect(input('description').value).toBe('Details');
    act(() => submitButton().click());
    expect(fetchMock).toHaveBeenCalledTimes(1);
    await act(async () => answer(new Response('{"issueUrl":"https://tracker/7"}', { status: 200 })));
    await flush();
    expect(stored()).toEqual(EMPTY_BUG_REPORT_DRAFT);
    expect(document.querySelector('[data-bug-report-thanks]')!.textContent).toContain('Thanks — your report was filed!');
    act(() => button('Done').click());
    await openSheet();
    expect([input('title').value, input('description').value]).toEqual(['', '']);
  });

  it('without an issue address empties the form and stays open, not sendable until reopened', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
    await openSheet();
    type(input('title'), 'Crash');
    type(input('description'), 'Details');
    act(() => submitButton().click());
    await flush();
    expect(document.querySelector('[data-bug-report-thanks]')).toBeNull();
    type(input('title'), 'Again');
    type(input('description'), 'More');
    expect(submitButton().disabled).toBe(true);
  });
});
