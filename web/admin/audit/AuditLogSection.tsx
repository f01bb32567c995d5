// The "Audit Log" section: the server's log, newest first, a page at a time.

import { useEffect, useRef, useState } from 'react';
import { invokeHost, isDesktopHost } from '../../foundation/host/hostBridge';
import { COLOR } from '../../ui';
import { adminRequest } from '../common/adminRequests';
import { BUTTON_STYLE, LoadFailed, localDateTime, Spinner } from '../common/AdminBits';
import { useHasPermission } from '../permissions/permissions';
import type { AuditEntry } from './auditFormat';
import { AuditText } from './AuditText';
import { auditPagePath, mergeAuditPage, readAuditPage } from './auditPaging';

export const AUDIT_TEXTS = {
  heading: 'Audit Log',
  line: 'Every moderation, role, channel and membership change on this server.',
  forbidden: 'You need the View Audit Log permission to see this.',
  empty: 'Nothing logged yet.',
  loadMore: 'Load more',
  loading: 'Loading…',
  openBrowser: 'Open Log Browser',
  opening: 'Opening…',
  loadFailed: 'Could not load the audit log.',
  moreFailed: 'Could not load more entries.',
} as const;

type Outcome = 'forbidden' | 'failed' | 'ok';

interface LogState {
  entries: AuditEntry[];
  hasMore: boolean;
  /** The first page has not been received yet. */
  loading: boolean;
  loadingMore: boolean;
  forbidden: boolean;
  /** The first page could not be had. */
  failed: boolean;
  /** The last "Load more" could not be had; the entries held stay. */
  moreFailed: boolean;
}

const START: LogState = { entries: [], hasMore: true, loading: true, loadingMore: false, forbidden: false, failed: false, moreFailed: false };

export function AuditLogSection({ serverUrl }: { serverUrl: string }) {
  const [state, setState] = useState<LogState>(START);
  const [opening, setOpening] = useState(false);
  const canBrowse = useHasPermission(serverUrl, 'access_log_browser');
  const generation = useRef(0);

  const fetchPage = async (before: string | undefined, held: readonly AuditEntry[], run: number) => {
    let outcome: Outcome = 'failed';
    let page: AuditEntry[] | null = null;
    try {
      const answer = await adminRequest(serverUrl, auditPagePath(before));
      if (answer.status === 403) outcome = 'forbidden';
      else if (answer.ok && (page = readAuditPage(answer.body))) outcome = 'ok';
    } catch {
      outcome = 'failed';
    }
    if (run !== generation.current) return;
    const first = before === undefined;
    setState((now) => {
      const settled = { ...now, loading: false, loadingMore: false };
      if (outcome === 'forbidden') return { ...settled, forbidden: true };
      if (outcome === 'failed' || !page) return first ? { ...settled, failed: true } : { ...settled, moreFailed: true };
      const merged = mergeAuditPage(first ? [] : held, page, first);
      return { ...settled, forbidden: false, failed: false, moreFailed: false, entries: merged.entries, hasMore: merged.hasMore };
    });
  };

  const loadFirst = () => {
    const run = ++generation.current;
    setState(START);
    void fetchPage(undefined, [], run);
  };

  useEffect(() => {
    loadFirst();
    return () => {
      generation.current++;
    };
    // Loads anew only for another server.
  }, [serverUrl]);

  const loadMore = () => {
    const last = state.entries[state.entries.length - 1];
    if (!last || state.loadingMore) return;
    setState((now) => ({ ...now, loadingMore: true, moreFailed: false }));
    void fetchPage(last.timestamp, state.entries, generation.current);
  };

  const openBrowser = async () => {
    setOpening(true);
    try {
      await invokeHost('open_log_browser');
    } catch (error) {
      console.error('[audit-log] failed to open Log Browser:', error);
    } finally {
      setOpening(false);
    }
  };

  return (
    <div data-audit-log="">
      <div style={{ display: 'flex', alignItems: 'flex-start', gap: 12, marginBottom: 16 }}>
        <div style={{ flex: 1 }}>
          <h2 style={{ margin: 0, fontSize: 20 }}>{AUDIT_TEXTS.heading}</h2>
          <div style={{ color: COLOR.muted, fontSize: 14, marginTop: 4 }}>{AUDIT_TEXTS.line}</div>
        </div>
        {isDesktopHost && canBrowse && (
          <button type="button" disabled={opening} onClick={() => void openBrowser()} style={BUTTON_STYLE}>
            {opening ? AUDIT_TEXTS.opening : AUDIT_TEXTS.openBrowser}
          </button>
        )}
      </div>
      {state.loading ? (
        <Spinner />
      ) : state.forbidden ? (
        <div style={{ color: COLOR.muted }}>{AUDIT_TEXTS.forbidden}</div>
      ) : state.failed ? (
        <LoadFailed text={AUDIT_TEXTS.loadFailed} onRetry={loadFirst} />
      ) : state.entries.length === 0 ? (
        <div style={{ color: COLOR.muted }}>{AUDIT_TEXTS.empty}</div>
      ) : (
        <>
          <div role="list">
            {state.entries.map((entry) => (
              <div
                key={entry.id}
                role="listitem"
                data-audit-entry={entry.id}
                style={{ display: 'flex', gap: 12, padding: '8px 0', borderBottom: `1px solid ${COLOR.border}`, fontSize: 14 }}
              >
                <span style={{ flex: 1, minWidth: 0, overflowWrap: 'anywhere' }}><AuditText entry={entry} /></span>
                <span style={{ color: COLOR.muted, whiteSpace: 'nowrap', fontSize: 12 }}>{localDateTime(entry.timestamp)}</span>
              </div>
            ))}
          </div>
          {state.moreFailed && <div role="alert" style={{ color: COLOR.red, fontSize: 13, marginTop: 8 }}>{AUDIT_TEXTS.moreFailed}</div>}
          {state.hasMore && (
            <button type="button" disabled={state.loadingMore} onClick={loadMore} style={{ ...BUTTON_STYLE, marginTop: 12, background: COLOR.raised, color: COLOR.text }}>
              {state.loadingMore ? AUDIT_TEXTS.loading : AUDIT_TEXTS.loadMore}
            </button>
          )}
        </>
      )}
    </div>
  );
}
