// The three paged tabs: the audit timeline, every channel message and the uploaded files.

import { useMemo, useState, type ReactNode } from 'react';
import type { AuditEntry } from '../audit/auditFormat';
import { AuditText } from '../audit/AuditText';
import { BUTTON_STYLE, LoadFailed, localDateTime, Spinner } from '../common/AdminBits';
import { Dialog } from '../../foundation/overlay/Dialog';
import { AuthedImage } from '../../messages/media/AuthedImage';
import { COLOR } from '../../ui';
import {
  fileName,
  formatFileSize,
  HISTORY_LIST,
  historyQuery,
  MEDIA_LIST,
  mediaQuery,
  MESSAGES_LIST,
  messagesQuery,
  shortKey,
  type LogMediaEntry,
  type LogMessageEntry,
  type LogScope,
} from './logModel';
import { LOG_TEXTS } from './logTexts';
import { usePagedLog, type PagedLog } from './usePagedLog';
import { boundedTextLine } from '../../foundation/textBounds';

export interface TabProps {
  serverUrl: string;
  scope: LogScope;
}

const MUTED = { color: COLOR.muted, fontSize: 14 } as const;

/** The list's state in order of precedence, else its rows and "Load more". */
function PagedView<T>({ log, empty, children }: { log: PagedLog<T>; empty: string; children: (rows: T[]) => ReactNode }) {
  if (log.loading) return <Spinner />;
  if (log.forbidden) return <div style={MUTED}>{LOG_TEXTS.forbidden}</div>;
  if (log.error !== null) return <div role="alert" data-log-error="" style={{ color: COLOR.red, fontSize: 14 }}>{log.error}</div>;
  // A list that could not be had is said to be so, never shown as empty.
  if (log.failed) return <LoadFailed text={LOG_TEXTS.loadFailed} onRetry={log.retry} />;
  if (log.rows.length === 0) return <div style={MUTED}>{empty}</div>;
  return (
    <>
      {children(log.rows)}
      {log.moreFailed && <div role="alert" style={{ color: COLOR.red, fontSize: 13, marginTop: 8 }}>{LOG_TEXTS.moreFailed}</div>}
      {log.hasMore && (
        <button type="button" disabled={log.loadingMore} onClick={log.loadMore} style={{ ...BUTTON_STYLE, marginTop: 12, background: COLOR.raised, color: COLOR.text }}>
          {log.loadingMore ? LOG_TEXTS.loading : LOG_TEXTS.loadMore}
        </button>
      )}
    </>
  );
}

const ROW = { display: 'flex', gap: 12, padding: '8px 0', borderBottom: `1px solid ${COLOR.border}`, fontSize: 14 } as const;

export function TimelineTab({ serverUrl, scope }: TabProps) {
  const query = useMemo(() => historyQuery(scope), [scope]);
  const log = usePagedLog<AuditEntry>(serverUrl, HISTORY_LIST, query);
  return (
    <PagedView log={log} empty={LOG_TEXTS.emptyTimeline}>
      {(rows) => (
        <div role="list">
          {rows.map((entry) => (
            <div key={entry.id} role="listitem" data-log-row="activity" data-row-id={entry.id} style={ROW}>
              <span style={{ flex: 1, minWidth: 0, overflowWrap: 'anywhere' }}><AuditText entry={entry} /></span>
              <span style={{ color: COLOR.muted, whiteSpace: 'nowrap', fontSize: 12 }}>{localDateTime(entry.timestamp)}</span>
            </div>
          ))}
        </div>
      )}
    </PagedView>
  );
}

export function messageHeading(message: LogMessageEntry): string {
  return `#${message.channelId} · ${shortKey(message.senderId, 8)}${message.deletedAt ? ' · deleted' : ''}${message.editedAt ? ' · edited' : ''}`;
}

export function MessagesTab({ serverUrl, scope }: TabProps) {
  const query = useMemo(() => messagesQuery(scope), [scope]);
  const log = usePagedLog<LogMessageEntry>(serverUrl, MESSAGES_LIST, query);
  return (
    <PagedView log={log} empty={LOG_TEXTS.emptyMessages}>
      {(rows) => (
        <div role="list">
          {rows.map((message) => (
            <div key={message.id} role="listitem" data-log-row="message" data-row-id={String(message.id)} style={{ ...ROW, flexDirection: 'column', gap: 4 }}>
              <div style={{ display: 'flex', gap: 12, fontSize: 12, color: COLOR.muted }}>
                <span style={{ flex: 1, minWidth: 0 }}>{messageHeading(message)}</span>
                <span style={{ whiteSpace: 'nowrap' }}>{localDateTime(message.timestamp)}</span>
              </div>
              <div style={{ overflowWrap: 'anywhere', whiteSpace: 'pre-wrap' }}>{boundedTextLine(message.content)}</div>
            </div>
          ))}
        </div>
      )}
    </PagedView>
  );
}

function FileCard({ serverUrl, file, onPreview }: { serverUrl: string; file: LogMediaEntry; onPreview(file: LogMediaEntry): void }) {
  const image = file.mimeType.startsWith('image/');
  return (
    <div data-log-row="file" data-row-id={String(file.id)} style={{ border: `1px solid ${COLOR.border}`, borderRadius: 8, overflow: 'hidden', fontSize: 13 }}>
      <div style={{ height: 120, display: 'flex', alignItems: 'center', justifyContent: 'center', background: COLOR.faint, color: COLOR.muted }}>
        {image ? (
          <AuthedImage
            src={`${serverUrl}${file.url}`}
            serverUrl={serverUrl}
            alt={fileName(file.url)}
            style={{ width: '100%', height: '100%', objectFit: 'cover', cursor: 'pointer' }}
            onClick={() => onPreview(file)}
          />
        ) : (
          <span>{file.mimeType.split('/')[0] || 'file'}</span>
        )}
      </div>
      <div style={{ padding: 8, display: 'flex', flexDirection: 'column', gap: 2 }}>
        <span style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{fileName(file.url)}</span>
        <span style={{ color: COLOR.muted }}>{`${formatFileSize(file.sizeBytes)} · ${shortKey(file.uploaderKey, 8)}`}</span>
        <span style={{ color: COLOR.muted, fontSize: 12 }}>{localDateTime(file.createdAt)}</span>
      </div>
    </div>
  );
}

export function FilesTab({ serverUrl, scope }: TabProps) {
  const query = useMemo(() => mediaQuery(scope), [scope]);
  const log = usePagedLog<LogMediaEntry>(serverUrl, MEDIA_LIST, query);
  const [preview, setPreview] = useState<LogMediaEntry | null>(null);
  return (
    <>
      <PagedView log={log} empty={LOG_TEXTS.emptyFiles}>
        {(rows) => (
          <div role="list" style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(160px, 1fr))', gap: 12 }}>
            {rows.map((file) => (
              <FileCard key={file.id} serverUrl={serverUrl} file={file} onPreview={setPreview} />
            ))}
          </div>
        )}
      </PagedView>
      <Dialog
        open={preview !== null}
        onClose={() => setPreview(null)}
        width={900}
        title={preview ? fileName(preview.url) || LOG_TEXTS.preview : LOG_TEXTS.preview}
        description={preview ? `${preview.mimeType} · ${formatFileSize(preview.sizeBytes)} · uploaded ${localDateTime(preview.createdAt)}` : undefined}
      >
        {preview && (
          <div style={{ display: 'flex', justifyContent: 'center' }}>
            <AuthedImage src={`${serverUrl}${preview.url}`} serverUrl={serverUrl} alt={fileName(preview.url)} style={{ maxHeight: '75vh', maxWidth: '100%' }} />
          </div>
        )}
      </Dialog>
    </>
  );
}
