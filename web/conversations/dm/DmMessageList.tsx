// The conversation's messages, oldest at the top. The list follows the newest message while the
// user is at the bottom, asks for an older page when scrolled to the top, and keeps the rows on
// screen in place when older ones are put above them. Message text is drawn without loading
// anything by itself: the relay must not learn from the view what the envelopes hide.

import { memo, useLayoutEffect, useRef } from 'react';
import { MessageContent } from '../../messages/render/MessageContent';
import { COLOR, FONT_SIZE } from '../../messages/theme';
import { MemberInteractionContext } from '../../messages/timeline/member/memberInteraction';
import type { DmRow } from './dmRows';
import { Isolate } from '../../foundation/shell/Isolate';

/** How close to an edge counts as being there, in pixels. */
const EDGE_PX = 48;

export interface DmMessageListProps {
  rows: DmRow[];
  /** The relay server: the address the content view names, never asked for anything. */
  serverUrl: string;
  viewer: { publicKey: string; username: string };
  hasMoreHistory: boolean;
  isLoadingOlder: boolean;
  onFetchOlder: () => void;
}

function timeText(timestamp: string): string {
  const date = new Date(timestamp);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleString(undefined, { dateStyle: 'short', timeStyle: 'short' });
}

export function DmMessageList({ rows, serverUrl, viewer, hasMoreHistory, isLoadingOlder, onFetchOlder }: DmMessageListProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const atBottom = useRef(true);
  // The first row and the height before the last change: rows put above it keep it where it was.
  const previous = useRef<{ firstId: string | number | null; height: number }>({ firstId: null, height: 0 });

  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const firstId = rows[0]?.id ?? null;
    const before = previous.current;
    if (atBottom.current) {
      element.scrollTop = element.scrollHeight;
    } else if (before.firstId !== null && firstId !== before.firstId) {
      element.scrollTop += element.scrollHeight - before.height;
    }
    previous.current = { firstId, height: element.scrollHeight };
  }, [rows]);

  const onScroll = () => {
    const element = scroller.current;
    if (!element) return;
    atBottom.current = element.scrollHeight - element.scrollTop - element.clientHeight <= EDGE_PX;
    previous.current = { ...previous.current, height: element.scrollHeight };
    if (element.scrollTop <= EDGE_PX && hasMoreHistory && !isLoadingOlder && rows.length > 0) onFetchOlder();
  };

  return (
    <div
      ref={scroller}
      role="log"
      data-dm-message-list=""
      onScroll={onScroll}
      style={{ flex: 1, minHeight: 0, overflowY: 'auto', padding: '8px 0', userSelect: 'text', WebkitUserSelect: 'text' }}
    >
      {/* A direct conversation belongs to no server: a mention in it opens no server's card or moderation. */}
      <MemberInteractionContext.Provider value={null}>
        {rows.map((row) => (
          <DmMessageRow key={String(row.id)} row={row} serverUrl={serverUrl} viewer={viewer} />
        ))}
      </MemberInteractionContext.Provider>
    </div>
  );
}

const DmMessageRow = memo(function DmMessageRow({
  row,
  serverUrl,
  viewer,
}: {
  row: DmRow;
  serverUrl: string;
  viewer: { publicKey: string; username: string };
}) {
  return (
    <div data-dm-message-id={String(row.id)} style={{ padding: row.startsBlock ? '8px 16px 0' : '0 16px' }}>
      {row.startsBlock && (
        <div style={{ display: 'flex', alignItems: 'baseline', gap: 8 }}>
          <span data-sender-name="" style={{ fontWeight: 700, fontSize: FONT_SIZE[3], color: COLOR.text }}>
            <Isolate>{row.senderName}</Isolate>
          </span>
          <span style={{ fontSize: 12, color: COLOR.muted }}>{timeText(row.timestamp)}</span>
        </div>
      )}
      <MessageContent content={row.content} serverUrl={serverUrl} identity={viewer} loadMedia="never" />
    </div>
  );
});
