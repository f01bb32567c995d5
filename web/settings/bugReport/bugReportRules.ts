// The bug report's draft, when it can be sent, what is sent and how the service's answer reads.
// The draft is kept in the persisted settings so that a closed sheet or a restart loses nothing.

import { hydrateCache, writeCache } from '../../foundation/store/cache';

export const BUG_REPORT_DRAFT_KEY = 'vostral-bug-report-draft';

/** The kind of desktop host this client runs in, sent with every report. */
export const BUG_REPORT_PLATFORM = 'linux';

export interface BugReportDraft {
  title: string;
  reporterName: string;
  description: string;
  behaviour: string;
  reproduction: string;
}

/** The fields the user types; the name always comes from the identity. */
export type BugReportTextField = 'title' | 'description' | 'behaviour' | 'reproduction';

export const EMPTY_BUG_REPORT_DRAFT: BugReportDraft = {
  title: '',
  reporterName: '',
  description: '',
  behaviour: '',
  reproduction: '',
};

const DRAFT_FIELDS = Object.keys(EMPTY_BUG_REPORT_DRAFT) as (keyof BugReportDraft)[];

/** A stored draft laid over the empty one; only text values of the known fields are taken. */
export function parseBugReportDraft(text: string | null): BugReportDraft {
  if (text === null) return { ...EMPTY_BUG_REPORT_DRAFT };
  try {
    const stored: unknown = JSON.parse(text);
    const draft = { ...EMPTY_BUG_REPORT_DRAFT };
    if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return draft;
    for (const field of DRAFT_FIELDS) {
      const value = (stored as Record<string, unknown>)[field];
      if (typeof value === 'string') draft[field] = value;
    }
    return draft;
  } catch {
    return { ...EMPTY_BUG_REPORT_DRAFT };
  }
}

export async function loadBugReportDraft(): Promise<BugReportDraft> {
  try {
    return parseBugReportDraft(await hydrateCache(BUG_REPORT_DRAFT_KEY));
  } catch {
    return { ...EMPTY_BUG_REPORT_DRAFT };
  }
}

export function saveBugReportDraft(draft: BugReportDraft): void {
  writeCache(BUG_REPORT_DRAFT_KEY, JSON.stringify(draft));
}

/**
 * The draft after the user typed into a field. While a report is being sent the fields are
 * read-only: what was sent is emptied on success, and text typed meanwhile would go with it.
 */
export function editBugReportDraft(draft: BugReportDraft, field: BugReportTextField, value: string, submitting: boolean): BugReportDraft {
  if (submitting || draft[field] === value) return draft;
  return { ...draft, [field]: value };
}

/** Why the report cannot be sent yet, or null once the form is complete. */
export function bugReportHint(draft: BugReportDraft): string | null {
  if (!draft.title.trim()) return 'Enter a title first';
  if (![draft.description, draft.behaviour, draft.reproduction].some((text) => text.trim())) {
    return 'Add a description, behaviour, or reproduction steps';
  }
  return null;
}

export function canSubmitBugReport(draft: BugReportDraft, submitting: boolean): boolean {
  return !submitting && bugReportHint(draft) === null && draft.reporterName.trim() !== '';
}

export interface BugReportBody extends BugReportDraft {
  appVersion: string;
  platform: string;
}

export function bugReportBody(draft: BugReportDraft, appVersion: string): BugReportBody {
  return {
    title: draft.title,
    reporterName: draft.reporterName,
    description: draft.description,
    behaviour: draft.behaviour,
    reproduction: draft.reproduction,
    appVersion,
    platform: BUG_REPORT_PLATFORM,
  };
}

/** The filed issue's address from a successful answer; null when the answer names none. */
export function issueUrlOf(answer: unknown): string | null {
  const url = answer !== null && typeof answer === 'object' ? (answer as Record<string, unknown>).issueUrl : undefined;
  return typeof url === 'string' && url !== '' ? url : null;
}

/** The message of a refused report: the service's own error text, else the status. */
export function bugReportFailureText(status: number, answer: unknown): string {
  const error = answer !== null && typeof answer === 'object' ? (answer as Record<string, unknown>).error : undefined;
  return typeof error === 'string' && error !== '' ? error : `Request failed (${status})`;
}

export const SUBMIT_FAILED = 'Failed to submit report';
