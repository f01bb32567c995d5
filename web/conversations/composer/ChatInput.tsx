// The message composer under a text channel's message list. It owns the text being written; the
// channel pane owns what happens to a message once it is handed over.

import { IconPaperclip, IconSend } from '@tabler/icons-react';
import {
  useCallback,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ChangeEvent,
  type ClipboardEvent,
  type KeyboardEvent,
  type SyntheticEvent,
} from 'react';
import { useIdentity } from '../../foundation/identity/IdentityGate';
import type { ServerSocketRef } from '../../foundation/session/socketRegistry';
import { useAppStore } from '../../foundation/store/appStore';
import type { ChatMessage, CustomEmoji, Role, ServerMember } from '../../foundation/model';
import { COLOR } from '../../ui';
import { GifPicker } from '../pickers/GifPicker';
import type { GifItem } from '../pickers/gifItem';
import type { AnchorRect } from '../pickers/pickerPlacement';
import { ACCENT } from '../pickers/popupStyle';
import { AttachmentStrip } from './AttachmentStrip';
import { pastedImage } from './attachmentUpload';
import { clampedRow, composerKeyAction, wrappedRow } from './composerKeys';
import { iconButton } from './composerStyle';
import {
  ACCEPTED_FILES,
  ATTACH_LABEL,
  GIF_BUTTON_TEXT,
  GIF_BUTTON_TITLE,
  MESSAGE_PLACEHOLDER,
  SEND_LABEL,
} from './composerTexts';
import { EmojiPickerButton } from './EmojiPickerButton';
import { lastEditableMessageId } from './lastOwnMessage';
import { transformMentions } from './mentionPicks';
import { MentionList } from './MentionList';
import { buildMentionSuggestions, mentionReplacement, type MentionSuggestion } from './mentionSuggestions';
import { counterShown, MESSAGE_MAX_LENGTH, remainingCharacters } from './messageLimits';
import { ReplyBar } from './ReplyBar';
import type { ReplyingTo } from './replyPreview';
import { buildShortcodeSuggestions, type EmojiSuggestion } from './shortcodeSuggestions';
import { ShortcodeList } from './ShortcodeList';
import { useAttachments } from './useAttachments';
import { useFocusCapture } from './useFocusCapture';
import { useMessageInput } from './useMessageInput';

export interface ChatInputProps {
  channelId: string;
  /** Prefix of upload and custom-emoji addresses. */
  serverUrl: string;
  /** Takes a finished text and hands it to the channel pane; awaited. */
  onSend: (text: string) => Promise<void> | void;
  /** Takes a picked GIF and hands it to the channel pane; awaited. */
  onSendGif?: (gif: GifItem) => Promise<void> | void;
  /** The server offers GIFs; the GIF button exists only then. */
  gifEnabled: boolean;
  socketRef: ServerSocketRef;
  members: readonly ServerMember[];
  /** The channel's messages, oldest first. */
  messages: readonly ChatMessage[];
  /** Asks the message list to open the inline editor on that message. */
  onRequestEdit: (messageId: number) => void;
  replyingTo: ReplyingTo | null;
  onCancelReply: () => void;
}

const NO_ROLES: readonly Role[] = [];
const NO_EMOJIS: readonly CustomEmoji[] = [];
const NO_MENTIONS: readonly MentionSuggestion[] = [];
const NO_SHORTCODES: readonly EmojiSuggestion[] = [];

const TEXT_AREA_MIN_HEIGHT = 40;
const TEXT_AREA_MAX_HEIGHT = 120;
/** Bottom edge of the completion lists above the composer's bottom, without and with attachments. */
const LIST_OFFSET = 60;
const LIST_OFFSET_WITH_ATTACHMENTS = 148;
const REPLY_BAR_SPACING = 8;

export function ChatInput({
  channelId,
  serverUrl,
  onSend,
  onSendGif,
  gifEnabled,
  socketRef,
  members,
  messages,
  onRequestEdit,
  replyingTo,
  onCancelReply,
}: ChatInputProps) {
  const { identity } = useIdentity();
  const input = useMessageInput({ channelId, identity, onSend, socketRef });
  const { inputText, picks } = input;
  const roles = useAppStore((s) => s.roles[serverUrl]) ?? NO_ROLES;
  const customEmojis = useAppStore((s) => s.customEmojis[serverUrl]?.list) ?? NO_EMOJIS;
  const { attachments, uploading, uploadError, add, remove, send: sendWithAttachments } = useAttachments(serverUrl);

  const mentionRows = useMemo(
    () => (input.mentionQuery === null ? NO_MENTIONS : buildMentionSuggestions(input.mentionQuery, roles, members)),
    [input.mentionQuery, roles, members],
  );
  const shortcodeRows = useMemo(
    () => (input.emojiQuery === null ? NO_SHORTCODES : buildShortcodeSuggestions(input.emojiQuery, customEmojis, serverUrl)),
    [input.emojiQuery, customEmojis, serverUrl],
  );
  const [mentionRow, setMentionRow] = useState(0);
  const [shortcodeRow, setShortcodeRow] = useState(0);
  // A list that shrank keeps its highlight on its last row.
  if (mentionRows.length > 0 && mentionRow > mentionRows.length - 1) setMentionRow(mentionRows.length - 1);
  if (shortcodeRows.length > 0 && shortcodeRow > shortcodeRows.length - 1) setShortcodeRow(shortcodeRows.length - 1);

  // What would be sent, keys of picked members and all: that is what the server measures.
  const outgoing = useMemo(() => transformMentions(inputText, picks), [inputText, picks]);
  const remaining = remainingCharacters(outgoing);
  const canSend =
    (inputText.trim() !== '' || attachments.length > 0) &&
    !uploading &&
    transformMentions(inputText.trim(), picks).length <= MESSAGE_MAX_LENGTH;

  const textArea = useRef<HTMLTextAreaElement>(null);
  const fileChooser = useRef<HTMLInputElement>(null);
  const selection = useRef({ start: 0, end: 0 });
  const pendingCaret = useRef<number | null>(null);
  const [replyBarHeight, setReplyBarHeight] = useState(0);
  const gifButton = useRef<HTMLButtonElement>(null);
  const [gifAnchor, setGifAnchor] = useState<(AnchorRect & { bottom: number }) | null>(null);

  useLayoutEffect(() => {
    const element = textArea.current;
    if (!element) return;
    element.style.height = 'auto';
    const content = element.scrollHeight;
    element.style.height = `${Math.min(TEXT_AREA_MAX_HEIGHT, Math.max(TEXT_AREA_MIN_HEIGHT, content))}px`;
    element.style.overflowY = content > TEXT_AREA_MAX_HEIGHT ? 'auto' : 'hidden';
    const caret = pendingCaret.current;
    if (caret !== null) {
      pendingCaret.current = null;
      element.setSelectionRange(caret, caret);
      selection.current = { start: caret, end: caret };
    }
  }, [inputText]);

  const { handleInputChange, getText } = input;
  useFocusCapture(
    textArea,
    channelId,
    useCallback(
      (character: string) => {
        const text = getText();
        if (text.length >= MESSAGE_MAX_LENGTH) return;
        pendingCaret.current = text.length + character.length;
        handleInputChange(text + character);
      },
      [getText, handleInputChange],
    ),
  );

  const send = () => {
    if (!canSend) return;
    if (attachments.length > 0) void sendWithAttachments(getText(), input.transformMentions, input.reset, onSend);
    else void input.handleSend();
  };

  const pickMention = (row: MentionSuggestion) => {
    input.insertMention(mentionReplacement(row), row.label);
    setMentionRow(0);
  };

  const pickShortcode = (row: EmojiSuggestion) => {
    input.insertEmoji(row.name);
    setShortcodeRow(0);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    const element = event.currentTarget;
    const caret = element.selectionStart;
    const text = element.value;
    const action = composerKeyAction({
      key: event.key,
      shiftKey: event.shiftKey,
      ctrlKey: event.ctrlKey,
      metaKey: event.metaKey,
      isComposing: event.nativeEvent.isComposing,
      text: inputText,
      hasSelection: element.selectionStart !== element.selectionEnd,
      mentionRows: mentionRows.length,
      shortcodeRows: shortcodeRows.length,
      mentionTokenLength: input.getMentionTokenAt(text, caret),
      shortcodeTokenLength: input.getEmojiTokenAt(text, caret),
      canSend,
    });
    if (action === null) return;
    event.preventDefault();
    switch (action.kind) {
      case 'mention-move':
        setMentionRow(wrappedRow(Math.min(mentionRow, mentionRows.length - 1), action.step, mentionRows.length));
        break;
      case 'mention-pick':
        pickMention(mentionRows[Math.min(mentionRow, mentionRows.length - 1)]!);
        break;
      case 'mention-close':
        input.clearMention();
        break;
      case 'shortcode-move':
        setShortcodeRow(clampedRow(shortcodeRow, action.step, shortcodeRows.length));
        break;
      case 'shortcode-pick':
        pickShortcode(shortcodeRows[Math.min(shortcodeRow, shortcodeRows.length - 1)]!);
        break;
      case 'shortcode-close':
        input.clearEmojiQuery();
        break;
      case 'edit-last': {
        const id = lastEditableMessageId(messages, identity.publicKey);
        if (id !== null) onRequestEdit(id);
        break;
      }
      case 'delete-token':
        if (action.token === 'shortcode') {
          pendingCaret.current = caret - action.length;
          handleInputChange(text.slice(0, caret - action.length) + text.slice(caret));
        } else {
          pendingCaret.current = input.deleteMentionAt(caret);
        }
        break;
      case 'send':
        send();
        break;
      case 'ignore':
        break;
    }
  };

  const rememberSelection = (event: SyntheticEvent<HTMLTextAreaElement>) => {
    const element = event.currentTarget;
    selection.current = { start: element.selectionStart, end: element.selectionEnd };
  };

  const onChange = (event: ChangeEvent<HTMLTextAreaElement>) => {
    rememberSelection(event);
    handleInputChange(event.target.value);
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const image = pastedImage(event.clipboardData.items);
    if (image === null) return;
    event.preventDefault();
    add([image]);
  };

  const onFilesChosen = (event: ChangeEvent<HTMLInputElement>) => {
    add(Array.from(event.target.files ?? []));
    // So that choosing the same file again is a change too.
    event.target.value = '';
  };

  const insertPicked = (picked: string, shiftHeld: boolean) => {
    const text = getText();
    const start = Math.min(selection.current.start, text.length);
    const end = Math.min(Math.max(selection.current.end, start), text.length);
    const caret = start + picked.length;
    selection.current = { start: caret, end: caret };
    handleInputChange(text.slice(0, start) + picked + text.slice(end));
    if (shiftHeld) return;
    requestAnimationFrame(() => {
      const element = textArea.current;
      if (!element) return;
      element.focus();
      element.setSelectionRange(caret, caret);
    });
  };

  const toggleGifPicker = () => {
    const button = gifButton.current;
    setGifAnchor((open) => (open !== null || !button ? null : button.getBoundingClientRect()));
  };
  const closeGifPicker = useCallback(() => setGifAnchor(null), []);
  const sendGif = (gif: GifItem) => {
    if (!onSendGif) return;
    Promise.resolve(onSendGif(gif)).catch((error: unknown) => console.error('[ChatInput] GIF send failed:', error));
  };

  const listBottom =
    (attachments.length > 0 ? LIST_OFFSET_WITH_ATTACHMENTS : LIST_OFFSET) +
    (replyingTo ? replyBarHeight + REPLY_BAR_SPACING : 0);

  return (
    <div data-chat-input="" style={{ position: 'relative', flexShrink: 0, paddingBottom: 8 }}>
      {mentionRows.length > 0 && (
        <MentionList rows={mentionRows} highlighted={mentionRow} onPick={pickMention} bottom={listBottom} />
      )}
      {shortcodeRows.length > 0 && (
        <ShortcodeList rows={shortcodeRows} highlighted={shortcodeRow} onPick={pickShortcode} bottom={listBottom} />
      )}
      {replyingTo && (
        <ReplyBar replyingTo={replyingTo} members={members} onCancel={onCancelReply} onHeight={setReplyBarHeight} />
      )}
      {attachments.length > 0 && <AttachmentStrip attachments={attachments} onRemove={remove} />}
      {uploadError !== null && (
        <div role="alert" style={{ color: COLOR.red, fontSize: 13, padding: '0 12px 6px' }}>
          {uploadError}
        </div>
      )}
      <div
        style={{
          display: 'flex',
          alignItems: 'flex-end',
          gap: 4,
          margin: '0 8px',
          padding: 4,
          borderRadius: 8,
          background: COLOR.raised,
        }}
      >
        <input ref={fileChooser} type="file" accept={ACCEPTED_FILES} multiple hidden onChange={onFilesChosen} />
        <button
          type="button"
          aria-label={ATTACH_LABEL}
          title={ATTACH_LABEL}
          disabled={uploading}
          onClick={() => fileChooser.current?.click()}
          style={iconButton}
        >
          <IconPaperclip size={20} />
        </button>
        <textarea
          ref={textArea}
          value={inputText}
          rows={1}
          maxLength={MESSAGE_MAX_LENGTH}
          placeholder={MESSAGE_PLACEHOLDER}
          disabled={uploading}
          onChange={onChange}
          onSelect={rememberSelection}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
          style={{
            flex: 1,
            minWidth: 0,
            minHeight: TEXT_AREA_MIN_HEIGHT,
            maxHeight: TEXT_AREA_MAX_HEIGHT,
            boxSizing: 'border-box',
            padding: '10px 8px',
            resize: 'none',
            border: 'none',
            outline: 'none',
            background: 'transparent',
            color: COLOR.text,
            caretColor: identity.caretColor || undefined,
            font: 'inherit',
            fontSize: 15,
            lineHeight: '20px',
          }}
        />
        <EmojiPickerButton serverUrl={serverUrl} onSelect={insertPicked} />
        {gifEnabled && (
          <button
            ref={gifButton}
            type="button"
            title={GIF_BUTTON_TITLE}
            aria-pressed={gifAnchor !== null}
            onClick={toggleGifPicker}
            style={{
              ...iconButton,
              width: 'auto',
              padding: '0 8px',
              fontSize: 12,
              fontWeight: 700,
              color: gifAnchor !== null ? '#ffffff' : COLOR.muted,
              background: gifAnchor !== null ? ACCENT : 'transparent',
            }}
          >
            {GIF_BUTTON_TEXT}
          </button>
        )}
        <span
          aria-live="polite"
          data-remaining=""
          style={{
            alignSelf: 'center',
            fontSize: 12,
            minWidth: counterShown(remaining) ? 28 : 0,
            textAlign: 'right',
            color: remaining === 0 ? COLOR.red : COLOR.muted,
          }}
        >
          {counterShown(remaining) ? remaining : ''}
        </span>
        <button
          type="button"
          aria-label={SEND_LABEL}
          title={SEND_LABEL}
          disabled={!canSend}
          onClick={send}
          style={{ ...iconButton, color: canSend ? ACCENT : COLOR.muted, cursor: canSend ? 'pointer' : 'default' }}
        >
          <IconSend size={20} />
        </button>
      </div>
      {gifEnabled && gifAnchor !== null && (
        <GifPicker serverUrl={serverUrl} anchorRect={gifAnchor} onSelect={sendGif} onClose={closeGifPicker} />
      )}
    </div>
  );
}
