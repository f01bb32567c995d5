// What the administration keeps per server (see administration.ts); a reset of the state starts
// a fresh one.

import type { AuditRecord, SettingChange } from './administration.ts';

export class AdminRecords {
  retainRolesOnRejoin = false;
  dmsDisabled = false;
  serverMessagesChannelId: string | null = null;
  gifApiKey = '';
  serverVersion = '1.0.0';
  /** Rows of a GET /history page. */
  auditPageSize = 50;
  audit: AuditRecord[] = [];
  history: SettingChange[] = [];
  private nextId = 1;

  id(prefix: string): string {
    return `${prefix}-${this.nextId++}`;
  }
}

