// A stand-in for the maker's bug-report service: POST /report-bug takes a report without any
// session (the client must send none) and answers the address of the "filed issue". Every report
// is kept with the headers it came with, so that a test can check that no credential travelled.
// Failure answers (500 {error}, 502 HTML, 200 without issueUrl) come from scripted rules.

import type { IncomingHttpHeaders } from 'node:http';
import { HttpError, ok, type Router } from './router.ts';

export interface BugReportRecord {
  id: number;
  receivedAt: string;
  headers: IncomingHttpHeaders;
  body: unknown;
  issueUrl: string;
}

/** Reports kept per server; a reset starts afresh. */
export class BugReportBook {
  reports: BugReportRecord[] = [];
}

const MAX_REPORTS = 1000;

export function registerBugReportRoutes(router: Router, book: () => BugReportBook): void {
  router.add(
    'POST',
    '/report-bug',
    (rc) => {
      const body = rc.body;
      if (rc.bodyIsInvalidJson || body === null || typeof body !== 'object' || Array.isArray(body)) {
        throw new HttpError(400, 'A report is a JSON object');
      }
      const reports = book().reports;
      const id = (reports.at(-1)?.id ?? 0) + 1;
      const issueUrl = `${rc.server.url}/issues/${id}`;
      reports.push({ id, receivedAt: rc.server.clock.iso(), headers: { ...rc.headers }, body, issueUrl });
      if (reports.length > MAX_REPORTS) reports.shift();
      return ok({ issueUrl });
    },
    { auth: false },
  );
}

export function registerBugReportControlRoutes(router: Router, book: () => BugReportBook): void {
  router.add('GET', '/bug-reports', () => ok({ reports: book().reports }), { auth: false });
}
