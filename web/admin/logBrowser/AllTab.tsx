// The first page of every list at once, as one timeline. Answers for an older scope or server are
// dropped; a list that could not be had is said to be so, with a way to try again.

import { useCallback, useEffect, useRef, useState } from 'react';
import { formatAuditEntry, type AuditEntry } from '../audit/auditFormat';
import { AuditText } from '../audit/AuditText';
import { LoadFailed, localDateTime, Spinner } from '../common/AdminBits';
import { Isolate } from '../../foundation/shell/Isolate';
import { COLOR } from '../../ui';
import { formatFileSize, HISTORY_LIST, historyQuery, MEDIA_LIST, mediaQuery, mergeAllRows, MESSAGES_LIST, messagesQuery, shortKey, type AllRow, type LogMediaEntry, type LogMessageEntry } from './logModel';
import type { TabProps } from './LogTabs';
import { LOG_TEXTS } from './logTexts';
import { fetchLogPage, INVALID_FILTER, type PageOutcome } from './usePagedLog';
import { boundedTextLine } from '../../foundation/textBounds';

export type AllState = { kind: 'loading' } | { kind: 'forbidden' } | { kind: 'refused'; error: string } | { kind: 'failed' } | { kind: 'rows'; rows: AllRow[] };

/** What the three first pages make together. */
export function combineAll(history: PageOutcome<AuditEntry>, messages: PageOutcome<LogMessageEntry>, media: PageOutcome<LogMediaEntry>): AllState {
  const outcomes = [history, messages, media];
  if (outcomes.some((o) => o.kind === 'forbidden')) return { kind: 'forbidden' };
  for (const o of outcomes) if (o.kind === 'refused') return { kind: 'refused', error: o.error ?? INVALID_FILTER };
  if (history.kind !== 'rows' || messages.kind !== 'rows' || media.kind !== 'rows') return { kind: 'failed' };
  return { kind: 'rows', rows: mergeAllRows(history.rows, messages.rows, media.rows) };
}

export function allRowText(row: AllRow): string {
  switch (row.kind) {
    case 'activity':
      return formatAuditEntry(row.entry);
    case 'message':
      return `#${row.entry.channelId} · ${shortKey(row.entry.senderId, 8)}: ${boundedTextLine(row.entry.content)}`;
    default:
      return `${shortKey(row.entry.uploaderKey, 8)} uploaded ${row.entry.url} (${formatFileSize(row.entry.sizeBytes)})`;
  }
}

/** A row's line as drawn: names and message text others chose in their own isolated boxes. */
function AllRowLine({ row }: { row: AllRow }) {
  switch (row.kind) {
    case 'activity':
      return <AuditText entry={row.entry} />;
    case 'message':
      return (
        <>
          #<Isolate>{row.entry.channelId}</Isolate>
          {` · ${shortKey(row.entry.senderId, 8)}: `}
          <Isolate>{boundedTextLine(row.entry.content)}</Isolate>
        </>
      );
    default:
      return <>{allRowText(row)}</>;
  }
}

export function AllTab({ serverUrl, scope }: TabProps) {
  const [state, setState] = useState<AllState>({ kind: 'loading' });
  const run = useRef(0);
  const { channelId, userKey, filter } = scope;

  const load = useCallback(() => {
    const mine = ++run.current;
    setState({ kind: 'loading' });
    const now = { channelId, userKey, filter };
    void Promise.all([
      fetchLogPage(serverUrl, HISTORY_LIST, historyQuery(now)),
      fetchLogPage(serverUrl, MESSAGES_LIST, messagesQuery(now)),
      fetchLogPage(serverUrl, MEDIA_LIST, mediaQuery(now)),
    ]).then((outcomes) => {
      if (mine === run.current) setState(combineAll(outcomes[0], outcomes[1], outcomes[2]));
    });
  }, [serverUrl, channelId, userKey, filter]);

  useEffect(() => {
    load();
    return () => {
      run.current++;
    };
  }, [load]);

  if (state.kind === 'loading') return <Spinner />;
  if (state.kind === 'forbidden') return <div style={{ color: COLOR.muted, fontSize: 14 }}>{LOG_TEXTS.forbidden}</div>;
  if (state.kind === 'refused') return <div role="alert" data-log-error="" style={{ color: COLOR.red, fontSize: 14 }}>{state.error}</div>;
  if (state.kind === 'failed') return <LoadFailed text={LOG_TEXTS.loadFailed} onRetry={load} />;
  if (state.rows.length === 0) return <div style={{ color: COLOR.muted, fontSize: 14 }}>{LOG_TEXTS.emptyAll}</div>;
  return (
    <div role="list">
      {state.rows.map((row) => (
        <div
          key={`${row.kind}:${String(row.entry.id)}`}
          role="listitem"
          data-log-row={row.kind}
          data-row-id={String(row.entry.id)}
          style={{ display: 'flex', gap: 12, alignItems: 'center', padding: '6px 0', borderBottom: `1px solid ${COLOR.border}`, fontSize: 14 }}
        >
          <span style={{ width: 64, flexShrink: 0, color: COLOR.muted, fontSize: 12 }}>{row.kind}</span>
          <span style={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
            <AllRowLine row={row} />
          </span>
          <span style={{ color: COLOR.muted, whiteSpace: 'nowrap', fontSize: 12 }}>{localDateTime(row.time)}</span>
        </div>
      ))}
    </div>
  );
}
