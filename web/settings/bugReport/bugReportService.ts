// The maker's bug-report service: where it is and how a report is posted to it. The address is a
// setting: the built-in default can be replaced by the persisted value under
// BUG_REPORT_SERVICE_KEY (only https, or http to this machine or a private network).
// A report carries no session token or other credential, and never goes to a chat server.

import { isSecureOrLocalUrl } from '../../foundation/addressRules';
import { readCacheSync } from '../../foundation/store/cache';
import { bugReportFailureText, issueUrlOf, SUBMIT_FAILED, type BugReportBody } from './bugReportRules';

export const BUG_REPORT_SERVICE_KEY = 'vostral-bug-report-service';
export const DEFAULT_BUG_REPORT_SERVICE = 'https://bugs.vostral.app';

/** A usable service address without its trailing slashes, or null. */
export function serviceAddress(text: string | null): string | null {
  if (text === null) return null;
  const trimmed = text.trim().replace(/\/+$/, '');
  if (!isSecureOrLocalUrl(trimmed) || /^wss?:/.test(trimmed)) return null;
  try {
    const url = new URL(trimmed);
    // Credentials in the address would travel with every report.
    if (url.username || url.password || url.search || url.hash) return null;
  } catch {
    return null;
  }
  return trimmed;
}

export function bugReportServiceUrl(): string {
  return serviceAddress(readCacheSync(BUG_REPORT_SERVICE_KEY)) ?? DEFAULT_BUG_REPORT_SERVICE;
}

async function answerJson(response: Response): Promise<unknown> {
  try {
    return await response.json();
  } catch {
    return {};
  }
}

/** Posts the report; resolves with the filed issue's address (null when none), rejects with the reason. */
export async function submitBugReport(body: BugReportBody, base = bugReportServiceUrl(), fetchImpl: typeof fetch = fetch): Promise<string | null> {
  const response = await fetchImpl(`${base}/report-bug`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    credentials: 'omit',
    referrerPolicy: 'no-referrer',
  });
  const answer = await answerJson(response);
  if (!response.ok) throw new Error(bugReportFailureText(response.status, answer));
  return issueUrlOf(answer);
}

/** The text shown for a failed report. */
export function failureMessage(error: unknown): string {
  return error instanceof Error && error.message ? error.message : SUBMIT_FAILED;
}
