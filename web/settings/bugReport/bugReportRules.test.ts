// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  BUG_REPORT_DRAFT_KEY,
  bugReportBody,
  bugReportFailureText,
  bugReportHint,
  canSubmitBugReport,
  editBugReportDraft,
  EMPTY_BUG_REPORT_DRAFT,
  issueUrlOf,
  loadBugReportDraft,
  parseBugReportDraft,
  saveBugReportDraft,
  type BugReportDraft,
} from './bugReportRules';

const draft = (fields: Partial<BugReportDraft>): BugReportDraft => ({ ...EMPTY_BUG_REPORT_DRAFT, reporterName: 'ann', ...fields });

describe('the submit rule', () => {
  it.each([
    ['nothing typed', {}, 'Enter a title first'],
    ['a title of spaces only', { title: '   ', description: 'crash' }, 'Enter a title first'],
    ['a title with every text empty or blank', { title: 'Crash', description: ' ', behaviour: '\n', reproduction: '' }, 'Add a description, behaviour, or reproduction steps'],
    ['a title and a description', { title: 'Crash', description: 'it crashes' }, null],
    ['a title and behaviour', { title: 'Crash', behaviour: 'x' }, null],
    ['a title and steps', { title: 'Crash', reproduction: '1. open' }, null],
  ])('%s', (_name, fields, hint) => {
    expect(bugReportHint(draft(fields))).toBe(hint);
    expect(canSubmitBugReport(draft(fields), false)).toBe(hint === null);
  });

  it.each([
    ['while a report is being sent', { title: 'Crash', description: 'x' }, true],
    ['without a name', { title: 'Crash', description: 'x', reporterName: ' ' }, false],
  ])('refuses a complete form %s', (_name, fields, submitting) => {
    expect(canSubmitBugReport(draft(fields), submitting)).toBe(false);
  });
});

describe('the body', () => {
  it('holds the five draft fields, the version and the platform, nothing else', () => {
    const body = bugReportBody(draft({ title: 'T', description: 'D', behaviour: 'B', reproduction: 'R' }), '');
    expect(body).toEqual({ title: 'T', reporterName: 'ann', description: 'D', behaviour: 'B', reproduction: 'R', appVersion: '', platform: 'linux' });
    expect(Object.keys(body)).toEqual(['title', 'reporterName', 'description', 'behaviour', 'reproduction', 'appVersion', 'platform']);
  });

  it.each([
    [500, { error: 'Tracker down' }, 'Tracker down'],
    [502, {}, 'Request failed (502)'],
    [400, { error: '' }, 'Request failed (400)'],
    [503, { error: 7 }, 'Request failed (503)'],
  ])('a %i answer reads %j as its failure', (status, answer, text) => {
    expect(bugReportFailureText(status, answer)).toBe(text);
  });

  it.each([
    [{ issueUrl: 'https://tracker/1' }, 'https://tracker/1'],
    [{}, null],
    [{ issueUrl: 3 }, null],
    [null, null],
  ])('the issue address of %j is %s', (answer, url) => {
    expect(issueUrlOf(answer)).toBe(url);
  });
});

describe('the stored draft', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['nothing stored', null, EMPTY_BUG_REPORT_DRAFT],
    ['text that is no JSON', '{', EMPTY_BUG_REPORT_DRAFT],
    ['a JSON list', '[1]', EMPTY_BUG_REPORT_DRAFT],
    ['some fields', '{"title":"T","behaviour":"B"}', { ...EMPTY_BUG_REPORT_DRAFT, title: 'T', behaviour: 'B' }],
    ['fields of the wrong kind and unknown ones', '{"title":5,"description":"D","extra":"x"}', { ...EMPTY_BUG_REPORT_DRAFT, description: 'D' }],
  ])('%s', (_name, text, expected) => {
    expect(parseBugReportDraft(text)).toEqual(expected);
  });

  it('is read back as it was saved', async () => {
    const saved = draft({ title: 'T', reproduction: '1. x' });
    saveBugReportDraft(saved);
    expect(JSON.parse(localStorage.getItem(BUG_REPORT_DRAFT_KEY)!)).toEqual(saved);
    expect(await loadBugReportDraft()).toEqual(saved);
  });

  it('takes no typing while a report is being sent, so a filed report empties nothing the user still wanted', () => {
    const sent = draft({ title: 'T', description: 'D' });
    expect(editBugReportDraft(sent, 'description', 'D and more', true)).toBe(sent);
    expect(editBugReportDraft(sent, 'description', 'D and more', false)).toEqual({ ...sent, description: 'D and more' });
  });
});
