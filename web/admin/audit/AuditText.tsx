// An audit-log entry's line as drawn: every name, reason and recorded value in its own
// direction-isolated box, as message rows draw names.

import { Fragment } from 'react';
import { Isolate } from '../../foundation/shell/Isolate';
import { auditEntryParts, type AuditEntry } from './auditFormat';

export function AuditText({ entry }: { entry: AuditEntry }) {
  return (
    <>
      {auditEntryParts(entry).map((part, index) =>
        part.chosen ? <Isolate key={index}>{part.text}</Isolate> : <Fragment key={index}>{part.text}</Fragment>,
      )}
    </>
  );
}
