// One message of a channel (or, without actions, of a direct conversation): the sender's header
// or the compact form under it, the reply preview, the content, its marks and reactions, the
// toolbar while hovered, and the inline editor.

import { memo, useCallback, useEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { savedGifIds } from '../../../foundation/identity/favGifs';
import { useAppStore } from '../../../foundation/store/appStore';
import type { ChatMessage, Identity, Role } from '../../../foundation/model';
import { isConfirmedMessage } from '../../channel/messageStatus';
import { tokensMentionViewer } from '../../content/mentionsMe';
import { tokenizeMessageContent } from '../../content/messageTokens';
import { ImageViewer } from '../../media/ImageViewer';
import { isHttpUrl } from '../../media/mediaAddress';
import { MessageContent } from '../../render/MessageContent';
import { EditHistoryPopover } from '../edits/EditHistoryPopover';
import { useMemberInteraction, type BoundMemberInteraction } from '../member/memberInteraction';
import { memberByKey } from '../member/memberIndex';
import { useMemberDisplay } from '../member/useMemberDisplay';
import type { AnchorRect } from '../reactions/pickerPlacement';
import { ReactionBar } from '../reactions/ReactionBar';
import { ReactionPicker } from '../reactions/ReactionPicker';
import { useShiftTracking } from '../shift/useShiftHeld';
import { DeletedMessageContent } from './DeletedMessageContent';
import { GifView } from './GifView';
import { HoverToolbar } from './HoverToolbar';
import { InlineEditor } from './InlineEditor';
import { PLACEHOLDER_AVATAR, useHover } from '../../../ui';
import { ReplyPreview } from './ReplyPreview';
import { replyIsClickable, replyTargetOf } from './replyTarget';
import { useRowLayout, type RowLayoutEvent } from './rowLayout';
import './messageRow.css';
import { rowLook } from './rowStyle';
import { RowTime } from './RowTime';
import { StatusMark } from './StatusMark';
import { Isolate } from '../../../foundation/shell/Isolate';

/** The id every row's element carries, followed by the message id. */
export const MESSAGE_ROW_ID_PREFIX = 'message-row-';

export const DELETE_ANY_MESSAGE = 'delete_any_message';

export type RowViewer = Pick<Identity, 'publicKey' | 'username' | 'pfp' | 'favGifs'>;

export interface MessageRowProps {
  message: ChatMessage;
  serverUrl: string;
  identity: RowViewer;
  showHeader: boolean;
  /** The first rendered row of the list. */
  isFirst: boolean;
  onDelete?: (id: number) => void;
  onReact?: (id: number, emoji: string) => void;
  onLayout?: (id: number, layout: RowLayoutEvent) => void;
  isEditing?: boolean;
  onRequestEdit?: (id: number) => void;
  onEditSubmit?: (id: number, content: string) => void;
  onEditCancel?: () => void;
  onEditDelete?: (id: number) => void;
  /** The server lets members see the text of deleted messages. */
  showDeletedMessages?: boolean;
  onRequestReply?: (message: ChatMessage) => void;
  onJumpToMessage?: (id: number) => void;
  highlighted?: boolean;
  isReplyTarget?: boolean;
  /** The loaded message this one replies to, when it is loaded. */
  replyToTarget?: ChatMessage;
  /** False in direct messages: no toolbar, reactions or editor. */
  interactive?: boolean;
  /** How the content loads what it shows (see `MessageContent`). */
  loadMedia?: 'auto' | 'never';
  /** Offered on a copy that failed to send. */
  onRetry?: (id: number) => void;
  onDiscard?: (id: number) => void;
  /** Why the last save of this row's editor failed. */
  editError?: string | null;
}

const NO_ROLES: Role[] = [];

function pointerIsOver(element: HTMLElement | null): boolean | null {
  if (!element) return null;
  try {
    return element.matches(':hover');
  } catch {
    return null;
  }
}

export const MessageRow = memo(function MessageRow(props: MessageRowProps) {
  useShiftTracking();
  if (props.message.senderId === 'SERVER') return <SystemLine {...props} />;
  return <MemberRow {...props} />;
});

/** A line the server wrote itself: no sender, no actions. */
function SystemLine({ message, serverUrl, identity, onLayout, loadMedia }: MessageRowProps) {
  const element = useRef<HTMLDivElement>(null);
  useRowLayout(element, useBoundLayout(message.id, onLayout));
  return (
    <div
      ref={element}
      id={`${MESSAGE_ROW_ID_PREFIX}${message.id}`}
      data-message-id={message.id}
      data-system-line=""
      className="vostral-row vostral-row--system"
    >
      <div className="vostral-row__system-line">
        <MessageContent
          content={message.content}
          serverUrl={serverUrl}
          identity={identity}
          fontWeight={700}
          inline
          highlightMention={false}
          loadMedia={loadMedia}
        />
        <RowTime timestamp={message.timestamp} />
      </div>
    </div>
  );
}

/** A press opens the member's card beside the pressed element; a right-click opens the member menu. */
function pressHandlers(interaction: BoundMemberInteraction) {
  if (!interaction.pressable) return {};
  return {
    'data-pressable': '',
    onClick: (event: MouseEvent<HTMLElement>) => interaction.openProfile(event.currentTarget.getBoundingClientRect()),
    onContextMenu: (event: MouseEvent<HTMLElement>) => interaction.onContextMenu(event),
  };
}

function useBoundLayout(id: number, onLayout: MessageRowProps['onLayout']): ((event: RowLayoutEvent) => void) | undefined {
  return useMemo(() => (onLayout ? (event: RowLayoutEvent) => onLayout(id, event) : undefined), [id, onLayout]);
}

function MemberRow({
  message,
  serverUrl,
  identity,
  showHeader,
  isFirst,
  onDelete,
  onReact,
  onLayout,
  isEditing = false,
  onRequestEdit,
  onEditSubmit,
  onEditCancel,
  onEditDelete,
  showDeletedMessages = false,
  onRequestReply,
  onJumpToMessage,
  highlighted = false,
  isReplyTarget = false,
  replyToTarget,
  interactive = true,
  loadMedia,
  onRetry,
  onDiscard,
  editError = null,
}: MessageRowProps) {
  const outer = useRef<HTMLDivElement>(null);
  const inner = useRef<HTMLDivElement>(null);
  useRowLayout(outer, useBoundLayout(message.id, onLayout));

  const [hovered, hover, setHovered] = useHover();
  const [pickerAnchor, setPickerAnchor] = useState<AnchorRect | null>(null);
  const [viewerUrl, setViewerUrl] = useState<string | null>(null);

  const own = message.senderId === identity.publicKey;
  const deleted = message.deletedAt !== undefined && message.deletedAt !== null;
  const confirmed = isConfirmedMessage(message);
  const mayDeleteAny = useAppStore((s) => s.myPermissions[serverUrl]?.includes(DELETE_ANY_MESSAGE) ?? false);
  const canDelete = !deleted && (own || mayDeleteAny);

  const roles = useAppStore((s) => s.roles[serverUrl]) ?? NO_ROLES;
  const viewerMember = useAppStore((s) => memberByKey(s.members[serverUrl], identity.publicKey));
  const tokens = useMemo(() => tokenizeMessageContent(message.content, roles.map((role) => role.name)), [message.content, roles]);
  const mentionsMe = useMemo(() => tokensMentionViewer(tokens, identity.publicKey, viewerMember), [tokens, identity.publicKey, viewerMember]);
  const mentionHighlight = mentionsMe && !deleted && message.type !== 'gif';

  const sender = useMemberDisplay(showHeader ? serverUrl : null, message.senderId, identity);
  const senderInteraction = useMemberInteraction(message.senderId, serverUrl, sender);
  const replyTarget = useMemo(() => replyTargetOf(message, replyToTarget), [message, replyToTarget]);
  const replyClickable = replyIsClickable(message, replyTarget, showDeletedMessages);

  const gifUrl = message.type === 'gif' && message.gifFullUrl && isHttpUrl(message.gifFullUrl) ? message.gifFullUrl : null;
  // Saved GIFs are told apart by their full address: the picker saves them under another id.
  const savedIds = useMemo(() => (gifUrl === null ? [] : savedGifIds(identity.favGifs, gifUrl)), [gifUrl, identity.favGifs]);

  // A picker or viewer over the row, or a reaction bar that changed its height, leaves the pointer
  // somewhere the enter and leave events did not see. Not on mount: asking costs a style pass, and
  // a list mounts rows by the dozen.
  const mounted = useRef(false);
  useEffect(() => {
    if (!mounted.current) {
      mounted.current = true;
      return;
    }
    const over = pointerIsOver(inner.current);
    if (over !== null) setHovered(over);
  }, [message.reactions, pickerAnchor, viewerUrl]);

  const react = useCallback((emoji: string) => onReact?.(message.id, emoji), [onReact, message.id]);
  const toolbarShown = hovered && !deleted && !isEditing && interactive && confirmed;

  let content: ReactNode;
  if (deleted) {
    content = <DeletedMessageContent content={message.content} serverUrl={serverUrl} identity={identity} canReveal={showDeletedMessages} />;
  } else if (gifUrl !== null) {
    content = <GifView message={{ ...message, gifFullUrl: gifUrl }} savedIds={savedIds} onOpen={setViewerUrl} />;
  } else {
    content = (
      <MessageContent content={message.content} serverUrl={serverUrl} identity={identity} highlightMention={false} loadMedia={loadMedia} />
    );
  }

  const body = isEditing ? (
    <InlineEditor
      initialText={message.content}
      onSave={(text) => onEditSubmit?.(message.id, text)}
      onDelete={() => onEditDelete?.(message.id)}
      onCancel={() => onEditCancel?.()}
      error={editError}
    />
  ) : (
    <>
      {message.replyToId !== undefined && message.replyToId !== null && !deleted && (
        <ReplyPreview
          target={replyTarget}
          serverUrl={serverUrl}
          identity={identity}
          onPress={replyClickable && onJumpToMessage ? () => onJumpToMessage(message.replyToId!) : null}
        />
      )}
      <div className="vostral-row__line">
        <div className="vostral-row__content">{content}</div>
        <StatusMark
          status={message.status}
          onRetry={onRetry && message.status === 'failed' ? () => onRetry(message.id) : undefined}
          onDiscard={onDiscard && message.status === 'failed' ? () => onDiscard(message.id) : undefined}
        />
        {!deleted && message.editedAt && <EditHistoryPopover messageId={message.id} serverUrl={serverUrl} editedAt={message.editedAt} />}
      </div>
      {interactive && <ReactionBar reactions={message.reactions} serverUrl={serverUrl} identity={identity} onReact={react} />}
    </>
  );

  const name = sender?.nickname || sender?.username || message.senderName;
  return (
    <div
      ref={outer}
      id={`${MESSAGE_ROW_ID_PREFIX}${message.id}`}
      data-message-id={message.id}
      data-message-status={message.status}
      data-header={showHeader ? '' : undefined}
      data-first={isFirst ? '' : undefined}
      className="vostral-row"
    >
      <div
        ref={inner}
        data-message-row=""
        data-look={rowLook({ highlighted, replyTarget: isReplyTarget, mentionHighlight, hovered })}
        data-mentions-me={mentionHighlight ? '' : undefined}
        data-highlighted={highlighted ? '' : undefined}
        {...hover}
        className="vostral-row__box"
      >
        {showHeader ? (
          <>
            <div className="vostral-row__avatar-column">
              <img
                src={sender?.avatarUrl || PLACEHOLDER_AVATAR}
                alt=""
                width={40}
                height={40}
                draggable={false}
                className="vostral-row__avatar"
                data-sender-avatar=""
                {...pressHandlers(senderInteraction)}
              />
            </div>
            <div className="vostral-row__main">
              <div className="vostral-row__name-line">
                <span data-sender-name="" className="vostral-row__name" {...pressHandlers(senderInteraction)}>
                  <Isolate>{name}</Isolate>
                </span>
                <RowTime timestamp={message.timestamp} />
              </div>
              {body}
            </div>
          </>
        ) : (
          <div className="vostral-row__main vostral-row__main--compact">{body}</div>
        )}
        {toolbarShown && (
          <HoverToolbar
            own={own}
            canDelete={canDelete}
            onReact={(rect) => setPickerAnchor({ top: rect.top, bottom: rect.bottom, right: rect.right })}
            onReply={() => onRequestReply?.(message)}
            onEdit={() => onRequestEdit?.(message.id)}
            onDelete={() => onDelete?.(message.id)}
          />
        )}
      </div>
      {interactive && confirmed && (
        <ReactionPicker anchor={pickerAnchor} onSelect={react} onClose={() => setPickerAnchor(null)} serverUrl={serverUrl} />
      )}
      {viewerUrl !== null && <ImageViewer url={viewerUrl} serverUrl={serverUrl} raw onClose={() => setViewerUrl(null)} />}
    </div>
  );
}
