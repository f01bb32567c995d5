// The text state of one composer: the text, the two completion queries, the mentions picked from
// the list, the typing notices and the hand-over of a finished text.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { ServerSocketRef } from '../../foundation/session/socketRegistry';
import type { Identity } from '../../foundation/model';
import { completionQueries } from './completionQueries';
import {
  mentionTokenBefore,
  mentionTokenLengthAt,
  picksWithoutMentionAt,
  shortcodeTokenLengthAt,
  transformMentions as transformWithPicks,
  withMentionCompleted,
  withShortcodeCompleted,
  type MentionPick,
} from './mentionPicks';
import { MESSAGE_MAX_LENGTH } from './messageLimits';
import { TypingNotices } from './typingNotices';

export interface MessageInputOptions {
  channelId: string;
  identity: Pick<Identity, 'username'>;
  /** Takes a finished text; awaited. */
  onSend: (text: string) => Promise<void> | void;
  socketRef: ServerSocketRef;
}

export interface MessageInput {
  inputText: string;
  mentionQuery: string | null;
  emojiQuery: string | null;
  /** The mentions picked so far, in pick order. */
  picks: readonly MentionPick[];
  handleInputChange: (text: string) => void;
  /** The newest text, also between a change and the render it causes. */
  getText: () => string;
  handleSend: () => Promise<void>;
  insertMention: (replacement: string, label: string) => void;
  insertEmoji: (name: string) => void;
  getMentionTokenAt: (text: string, caret: number) => number;
  getEmojiTokenAt: (text: string, caret: number) => number;
  /**
   * Deletes the picked mention that ends at the caret, with its pick; the caret's new place, or
   * null when no picked mention ends there.
   */
  deleteMentionAt: (caret: number) => number | null;
  transformMentions: (text: string) => string;
  clearMention: () => void;
  clearEmojiQuery: () => void;
  reset: () => void;
}

interface TextState {
  channelId: string;
  text: string;
  mentionQuery: string | null;
  emojiQuery: string | null;
  picks: readonly MentionPick[];
}

function emptyState(channelId: string): TextState {
  return { channelId, text: '', mentionQuery: null, emojiQuery: null, picks: [] };
}

export function useMessageInput({ channelId, identity, onSend, socketRef }: MessageInputOptions): MessageInput {
  const [state, setState] = useState<TextState>(() => emptyState(channelId));
  // Handlers read and write the newest state through this, so several calls in one event build on
  // each other instead of on the last render.
  const latest = useRef(state);
  let current = state;
  if (state.channelId !== channelId) {
    // A new channel starts empty in the same update: no render shows the old text under it.
    current = emptyState(channelId);
    latest.current = current;
    setState(current);
  }

  const update = useCallback((next: TextState) => {
    latest.current = next;
    setState(next);
  }, []);

  const username = identity.username;
  const notices = useMemo(() => new TypingNotices(), []);
  useEffect(() => () => notices.dispose(), [notices]);
  const sending = useRef(false);
  const onSendRef = useRef(onSend);
  useEffect(() => {
    onSendRef.current = onSend;
  });

  const handleInputChange = useCallback(
    (text: string) => {
      update({ ...latest.current, text, ...completionQueries(text) });
      notices.changed(socketRef.current, username, latest.current.channelId);
    },
    [notices, socketRef, update, username],
  );

  const getText = useCallback(() => latest.current.text, []);

  const transformMentions = useCallback((text: string) => transformWithPicks(text, latest.current.picks), []);

  const reset = useCallback(() => update(emptyState(latest.current.channelId)), [update]);

  const handleSend = useCallback(async () => {
    if (sending.current) return;
    const outgoing = transformWithPicks(latest.current.text.trim(), latest.current.picks);
    // The server refuses anything longer, and it is the sent text that counts, keys and all.
    if (outgoing === '' || outgoing.length > MESSAGE_MAX_LENGTH) return;
    sending.current = true;
    update(emptyState(latest.current.channelId));
    try {
      await onSendRef.current(outgoing);
    } catch (error) {
      // The channel pane reports its own failures; this only keeps them out of the event loop.
      console.error('[ChatInput] send failed:', error);
    } finally {
      sending.current = false;
    }
  }, [update]);

  const insertMention = useCallback(
    (replacement: string, label: string) => {
      const state = latest.current;
      const text = withMentionCompleted(state.text, label);
      update({ ...state, text, mentionQuery: null, emojiQuery: null, picks: [...state.picks, { label, replacement }] });
      notices.changed(socketRef.current, username, state.channelId);
    },
    [notices, socketRef, update, username],
  );

  const insertEmoji = useCallback(
    (name: string) => {
      const state = latest.current;
      update({ ...state, text: withShortcodeCompleted(state.text, name), emojiQuery: null });
      notices.changed(socketRef.current, username, state.channelId);
    },
    [notices, socketRef, update, username],
  );

  const getMentionTokenAt = useCallback(
    (text: string, caret: number) => mentionTokenLengthAt(text, caret, latest.current.picks),
    [],
  );

  const deleteMentionAt = useCallback(
    (caret: number) => {
      const state = latest.current;
      const token = mentionTokenBefore(state.text, caret, state.picks);
      if (token === null) return null;
      const picks = picksWithoutMentionAt(state.text, token.start, token.label, state.picks);
      latest.current = { ...state, picks };
      handleInputChange(state.text.slice(0, token.start) + state.text.slice(caret));
      return token.start;
    },
    [handleInputChange],
  );

  const clearMention = useCallback(() => update({ ...latest.current, mentionQuery: null }), [update]);
  const clearEmojiQuery = useCallback(() => update({ ...latest.current, emojiQuery: null }), [update]);

  return {
    inputText: current.text,
    mentionQuery: current.mentionQuery,
    emojiQuery: current.emojiQuery,
    picks: current.picks,
    handleInputChange,
    getText,
    handleSend,
    insertMention,
    insertEmoji,
    getMentionTokenAt,
    getEmojiTokenAt: shortcodeTokenLengthAt,
    deleteMentionAt,
    transformMentions,
    clearMention,
    clearEmojiQuery,
    reset,
  };
}
