// The scrolling list of a conversation's messages. It renders the newest rows and more as the user
// scrolls up, asks for older pages near the top, keeps the rows on screen still when rows are
// added above them, follows the end of the conversation, pages forward while a stretch of the
// past is shown, and brings a jumped-to message into view.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useIdentity } from '../../../foundation/identity/IdentityGate';
import { useServerRoles } from '../../../foundation/root/useServerRoles';
import type { ChatMessage } from '../../../foundation/model';
import { Loader } from '../../media/Loader';
import { COLOR } from '../../../ui';
import { MESSAGE_ROW_ID_PREFIX, MessageRow } from '../row/MessageRow';
import { showsHeader } from './headerRule';
import {
  computeScrollAnchor,
  decideScrollAction,
  isNearBottom,
  RENDER_STEP,
  type ScrollAnchor,
} from './scrollDecision';
import { SkeletonRows } from './SkeletonRows';
import { indexOfId } from './mountWindow';
import { useMountWindow } from './useMountWindow';

/** Scroll events are handled at most this often. */
const SCROLL_THROTTLE_MS = 16;
/** The line above the oldest row: a spinner, nothing, or the conversation's beginning. */
const TOP_LINE_HEIGHT = 44;

type Paging = () => void | Promise<void>;

export interface MessageListProps {
  channelId: string;
  messages: ChatMessage[];
  /** The messages by id, when the caller already holds them so. */
  messageById?: ReadonlyMap<number, ChatMessage>;
  isLoading: boolean;
  serverUrl: string;
  scrollbarVisible?: boolean;
  /** The member pane is shown beside the list. */
  insetScrollbar?: boolean;
  onFetchOlder?: Paging;
  onFetchNewer?: Paging;
  hasMoreHistory: boolean;
  isLoadingOlder: boolean;
  /**
   * The view is at the newest messages (outside history mode): the channel may let its oldest
   * loaded messages go. True when it did.
   */
  onAtNewest?: () => boolean;
  viewingHistory?: boolean;
  onDeleteMessage?: (id: number) => void;
  onReactMessage?: (id: number, emoji: string) => void;
  editingMessageId?: number | null;
  onRequestEdit?: (id: number) => void;
  onEditSubmit?: (id: number, content: string) => void;
  onEditCancel?: () => void;
  onEditDelete?: (id: number) => void;
  showDeletedMessages?: boolean;
  onRequestReply?: (message: ChatMessage) => void;
  onJumpToMessage?: (id: number) => void;
  highlightedMessageId?: number | null;
  replyingToMessageId?: number | null;
  interactive?: boolean;
  /** How the rows' content loads what it shows (see `MessageContent`). */
  loadMedia?: 'auto' | 'never';
  onRetryMessage?: (id: number) => void;
  onDiscardMessage?: (id: number) => void;
  /** Why the open editor's last save failed. */
  editError?: string | null;
}

/** Runs a paging call; its failures are the channel logic's to deal with, the list asks again later. */
function page(call: Paging | undefined): void {
  if (!call) return;
  try {
    const result = call();
    if (result) result.catch(() => undefined);
  } catch {
    // As above.
  }
}

export function MessageList({
  channelId,
  messages,
  messageById,
  isLoading,
  serverUrl,
  scrollbarVisible = false,
  insetScrollbar = false,
  onFetchOlder,
  onFetchNewer,
  hasMoreHistory,
  isLoadingOlder,
  onAtNewest,
  viewingHistory = false,
  onDeleteMessage,
  onReactMessage,
  editingMessageId = null,
  onRequestEdit,
  onEditSubmit,
  onEditCancel,
  onEditDelete,
  showDeletedMessages = false,
  onRequestReply,
  onJumpToMessage,
  highlightedMessageId = null,
  replyingToMessageId = null,
  interactive = true,
  loadMedia = 'auto',
  onRetryMessage,
  onDiscardMessage,
  editError = null,
}: MessageListProps) {
  const { identity } = useIdentity();
  // The rows see only what they show of the viewer, so saving a session token draws none again.
  const { publicKey: myKey, username, pfp, favGifs } = identity;
  const viewer = useMemo(() => ({ publicKey: myKey, username, pfp, favGifs }), [myKey, username, pfp, favGifs]);
  // The rows read the server's roles for role mentions from the store; asked for here once.
  useServerRoles(interactive ? serverUrl : null);
  const scroller = useRef<HTMLDivElement>(null);
  const rowsBox = useRef<HTMLDivElement>(null);

  const [limit, setLimit] = useState(RENDER_STEP);
  const initialScroll = useRef(true);
  const lastId = useRef<number | null>(null);
  const anchor = useRef<ScrollAnchor | null>(null);
  const nearBottom = useRef(true);
  // The view's distance from the end while older rows are let go above it.
  const keepBottom = useRef<number | null>(null);

  const byId = useMemo(() => messageById ?? new Map(messages.map((message) => [message.id, message])), [messageById, messages]);

  // Per-channel state starts again with another channel; rows added above the first message
  // (an older page) are all rendered at once.
  const [seen, setSeen] = useState({ channelId, messages });
  let nextLimit = limit;
  if (seen.channelId !== channelId) {
    nextLimit = RENDER_STEP;
  } else if (seen.messages !== messages) {
    const previousFirst = seen.messages[0];
    if (messages.length > 0 && previousFirst && messages[0]!.id !== previousFirst.id && byId.has(previousFirst.id)) {
      nextLimit = Math.max(limit, messages.length);
    }
  }
  if (seen.channelId !== channelId || seen.messages !== messages) {
    setSeen({ channelId, messages });
    if (nextLimit !== limit) setLimit(nextLimit);
  }

  const total = messages.length;
  const renderedStart = Math.max(0, total - nextLimit);
  const rendered = useMemo(() => ({ start: renderedStart, end: total }), [renderedStart, total]);
  const mountWindow = useMountWindow(messages, rendered, scroller);
  const { mounted, focusOn, reset: resetWindow, onLayout } = mountWindow;

  const channelOfRefs = useRef(channelId);
  useLayoutEffect(() => {
    if (channelOfRefs.current === channelId) return;
    channelOfRefs.current = channelId;
    initialScroll.current = true;
    lastId.current = null;
    anchor.current = null;
    nearBottom.current = true;
    keepBottom.current = null;
    resetWindow();
  }, [channelId, resetWindow]);

  // Scrolling to the end waits two frames, so the new rows have been laid out.
  const endFrames = useRef<number[]>([]);
  const scrollToEnd = useCallback(() => {
    focusOn(null);
    for (const frame of endFrames.current) cancelAnimationFrame(frame);
    const first = requestAnimationFrame(() => {
      const second = requestAnimationFrame(() => {
        const element = scroller.current;
        if (element) element.scrollTop = element.scrollHeight;
      });
      endFrames.current = [second];
    });
    endFrames.current = [first];
  }, [focusOn]);
  useEffect(() => () => endFrames.current.forEach((frame) => cancelAnimationFrame(frame)), []);

  // Rows added above: the view keeps showing what it showed.
  const firstRendered = messages[renderedStart];
  useLayoutEffect(() => {
    const held = anchor.current;
    const element = scroller.current;
    if (!held || !element || !firstRendered || firstRendered.id === held.firstVisibleId) return;
    const offset = computeScrollAnchor(held, element.scrollHeight, firstRendered.id);
    if (offset !== null) element.scrollTop = offset;
    anchor.current = null;
  }, [firstRendered]);

  // Older rows let go above the view: it keeps its distance from the end.
  useLayoutEffect(() => {
    const distance = keepBottom.current;
    const element = scroller.current;
    keepBottom.current = null;
    if (distance !== null && element) element.scrollTop = element.scrollHeight - distance;
  }, [messages]);

  // Following the end of the conversation.
  useEffect(() => {
    if (total === 0 || isLoading || viewingHistory) return;
    const last = messages[total - 1]!;
    const changed = last.id !== lastId.current;
    lastId.current = last.id;
    if (initialScroll.current) {
      initialScroll.current = false;
      scrollToEnd();
    } else if (changed && (nearBottom.current || last.senderId === myKey)) {
      scrollToEnd();
    }
  }, [messages, total, isLoading, viewingHistory, myKey, scrollToEnd]);

  // While the view is near the end, the end stays in view when rows change height after they were
  // drawn (a picture that finishes loading, a line that wraps anew) or when the view itself gets
  // smaller: otherwise the newest messages would slip below the bottom.
  const followsEnd = useRef(false);
  followsEnd.current = !isLoading && !viewingHistory;
  useEffect(() => {
    const element = scroller.current;
    if (!element || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(() => {
      if (!followsEnd.current || !nearBottom.current) return;
      if (element.scrollTop + element.clientHeight < element.scrollHeight) element.scrollTop = element.scrollHeight;
    });
    observer.observe(element);
    if (rowsBox.current) observer.observe(rowsBox.current);
    return () => observer.disconnect();
  }, [isLoading]);

  // A jumped-to message is rendered, mounted and brought to the middle of the view.
  const highlightIndex = highlightedMessageId === null ? undefined : indexOfId(messages, highlightedMessageId);
  useEffect(() => {
    if (highlightIndex === undefined || highlightedMessageId === null) return;
    setLimit((current) => Math.max(current, total - highlightIndex));
    focusOn(highlightedMessageId);
  }, [highlightedMessageId, highlightIndex, total, focusOn]);
  const scrolledTo = useRef<number | null>(null);
  const highlightMounted = highlightIndex !== undefined && highlightIndex >= mounted.start && highlightIndex < mounted.end;
  useEffect(() => {
    if (highlightedMessageId === null) {
      scrolledTo.current = null;
      return;
    }
    if (!highlightMounted || scrolledTo.current === highlightedMessageId) return;
    scrolledTo.current = highlightedMessageId;
    // The view leaves the end on purpose; the scroll events tell again whether it is near it.
    nearBottom.current = false;
    document.getElementById(`${MESSAGE_ROW_ID_PREFIX}${highlightedMessageId}`)?.scrollIntoView({ block: 'center', behavior: 'smooth' });
  }, [highlightedMessageId, highlightMounted]);

  // Scroll events, at most one per 16 ms (the last one always handled).
  const latest = useRef({ limit: nextLimit, total, hasMoreHistory, viewingHistory, onFetchOlder, onFetchNewer, onAtNewest, firstRendered });
  latest.current = { limit: nextLimit, total, hasMoreHistory, viewingHistory, onFetchOlder, onFetchNewer, onAtNewest, firstRendered };
  const follow = mountWindow.follow;
  const handleScroll = useCallback(() => {
    const element = scroller.current;
    if (!element) return;
    const state = latest.current;
    const scrollY = element.scrollTop;
    const action = decideScrollAction({ scrollY, limit: state.limit, totalMessages: state.total, hasMoreHistory: state.hasMoreHistory });
    if (action !== 'none' && anchor.current === null && state.firstRendered) {
      anchor.current = { scrollTop: scrollY, scrollHeight: element.scrollHeight, firstVisibleId: state.firstRendered.id };
    }
    if (action === 'expand-window') {
      setLimit(Math.min(state.limit + RENDER_STEP, state.total));
    } else if (action === 'fetch-older') {
      page(state.onFetchOlder);
    }
    nearBottom.current = isNearBottom(scrollY, element.clientHeight, element.scrollHeight);
    if (state.viewingHistory && nearBottom.current) page(state.onFetchNewer);
    if (!state.viewingHistory && nearBottom.current && keepBottom.current === null && state.onAtNewest?.()) {
      keepBottom.current = element.scrollHeight - scrollY;
    }
    follow(element, rowsBox.current?.offsetTop ?? TOP_LINE_HEIGHT);
  }, [follow]);

  const lastHandled = useRef(0);
  const trailing = useRef<ReturnType<typeof setTimeout> | null>(null);
  const onScroll = useCallback(() => {
    const now = performance.now();
    const wait = SCROLL_THROTTLE_MS - (now - lastHandled.current);
    if (wait <= 0) {
      lastHandled.current = now;
      handleScroll();
      return;
    }
    if (trailing.current !== null) return;
    trailing.current = setTimeout(() => {
      trailing.current = null;
      lastHandled.current = performance.now();
      handleScroll();
    }, wait);
  }, [handleScroll]);
  useEffect(
    () => () => {
      if (trailing.current !== null) clearTimeout(trailing.current);
    },
    [],
  );

  const rows = useMemo((): ReactNode[] => {
    const list: ReactNode[] = [];
    for (let index = mounted.start; index < mounted.end; index++) {
      const message = messages[index]!;
      const previous = index > renderedStart ? messages[index - 1] : undefined;
      list.push(
        <MessageRow
          key={message.id}
          message={message}
          serverUrl={serverUrl}
          identity={viewer}
          showHeader={showsHeader(message, previous)}
          isFirst={index === renderedStart}
          onDelete={onDeleteMessage}
          onReact={onReactMessage}
          onLayout={onLayout}
          isEditing={editingMessageId === message.id}
          onRequestEdit={onRequestEdit}
          onEditSubmit={onEditSubmit}
          onEditCancel={onEditCancel}
          onEditDelete={onEditDelete}
          showDeletedMessages={showDeletedMessages}
          onRequestReply={onRequestReply}
          onJumpToMessage={onJumpToMessage}
          highlighted={highlightedMessageId === message.id}
          isReplyTarget={replyingToMessageId === message.id}
          replyToTarget={message.replyToId === undefined || message.replyToId === null ? undefined : byId.get(message.replyToId)}
          interactive={interactive}
          loadMedia={loadMedia}
          onRetry={onRetryMessage}
          onDiscard={onDiscardMessage}
          editError={editingMessageId === message.id ? editError : null}
        />,
      );
    }
    return list;
  }, [
    mounted.start,
    mounted.end,
    messages,
    renderedStart,
    serverUrl,
    viewer,
    onDeleteMessage,
    onReactMessage,
    onLayout,
    editingMessageId,
    onRequestEdit,
    onEditSubmit,
    onEditCancel,
    onEditDelete,
    showDeletedMessages,
    onRequestReply,
    onJumpToMessage,
    highlightedMessageId,
    replyingToMessageId,
    byId,
    interactive,
    loadMedia,
    onRetryMessage,
    onDiscardMessage,
    editError,
  ]);

  let topLine: ReactNode = null;
  if (isLoadingOlder) topLine = <Loader size={16} />;
  else if (!hasMoreHistory) {
    topLine = <span style={{ fontSize: 12, color: COLOR.muted }}>This is the beginning of the conversation</span>;
  }

  return (
    <div
      ref={scroller}
      data-message-list=""
      data-channel-id={channelId}
      className={scrollbarVisible ? 'chat-area-scrollbar' : undefined}
      onScroll={onScroll}
      style={{
        flex: 1,
        minHeight: 0,
        overflowY: 'auto',
        overflowX: 'hidden',
        marginBottom: 4,
        marginRight: insetScrollbar ? -3 : 0,
        // The browser's own scroll anchoring would fight the list's.
        overflowAnchor: 'none',
      }}
    >
      {!isLoading && total > 0 && (
        <div data-list-top="" style={{ height: TOP_LINE_HEIGHT, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
          {topLine}
        </div>
      )}
      {isLoading ? (
        <SkeletonRows />
      ) : (
        <div ref={rowsBox}>
          {mountWindow.topSpacer > 0 && <div data-spacer="above" style={{ height: mountWindow.topSpacer }} />}
          {rows}
          {mountWindow.bottomSpacer > 0 && <div data-spacer="below" style={{ height: mountWindow.bottomSpacer }} />}
        </div>
      )}
    </div>
  );
}
