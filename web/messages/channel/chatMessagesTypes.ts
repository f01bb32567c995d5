// What the channel pane gets from `useChatMessages`: the channel's messages as the store holds
// them, the paging and jump state, the sends, the message actions, and the failure states a pane
// shows.

import type { ServerSocketRef } from '../../foundation/session/socketRegistry';
import type { ChatMessage, GifItem, Identity } from '../../foundation/model';

export interface ChatMessagesInput {
  channelId: string;
  /** The signed-in identity. */
  identity: Identity;
  serverUrl: string;
  /** The pane's reference to the server's socket; also handed to the composer. */
  socketRef: ServerSocketRef;
}

export interface ChatMessages {
  /** The channel's list, oldest first; an empty list while the store holds none. */
  messages: ChatMessage[];
  /** Every loaded message by id: the reply target of a row is looked up here, not by a scan. */
  messageById: ReadonlyMap<number, ChatMessage>;

  /** The first page is being fetched and nothing is shown yet. */
  isLoading: boolean;
  /**
   * Set to `LOAD_HISTORY_FAILED_TEXT` when the first page of this channel could not be loaded and
   * nothing is shown; it stays (unlike `errorBanner`) until a load of this channel succeeds. The
   * pane shows it with a control that calls `retryLoad`.
   */
  loadError: string | null;
  /** Runs the channel's history load again. */
  retryLoad: () => void;

  /** User name of the last other user typing in this channel, for 2,500 ms after the event. */
  typingUser: string | null;
  /** The last load or send failure text, for 5,000 ms. */
  errorBanner: string | null;
  setErrorBanner: (text: string | null) => void;

  /** Resolves when the first send attempt has ended; a failure goes to `errorBanner`. */
  sendMessage: (content: string, replyToId: number | null) => Promise<void>;
  sendGif: (gif: GifItem, replyToId: number | null) => Promise<void>;

  fetchOlderMessages: () => Promise<void>;
  /** Asked for by the list only while `viewingHistory` is true and the view is at the bottom. */
  fetchNewerMessages: () => Promise<void>;
  /** Older history may exist on the server (for this channel). */
  hasMoreHistory: boolean;
  /** An older page of this channel is being fetched. */
  isLoadingOlder: boolean;
  /**
   * Called by the list when its view is at the newest messages: the channel keeps only its newest
   * pages from there on, older ones come again as older pages. True when the list was cut.
   */
  trimHistory: () => boolean;

  /** True when the message is loaded afterwards. */
  jumpToMessage: (id: number) => Promise<boolean>;
  /** The list shows a stretch of the past reached by a jump. */
  viewingHistory: boolean;
  /** New messages of the channel that arrived while `viewingHistory` was true. */
  newMessagesWhileAway: number;
  returnToPresent: () => Promise<void>;

  /**
   * Server actions on a confirmed message (see `isConfirmedMessage`). Edit and delete reject with
   * an Error whose message is the text to show (the server's `error`, else a fixed text); the
   * change itself arrives as a socket event. A refused reaction is only logged.
   */
  editMessage: (id: number, content: string) => Promise<void>;
  deleteMessage: (id: number) => Promise<void>;
  reactToMessage: (id: number, emoji: string) => Promise<void>;

  /** Sends a failed copy again; a failure goes to `errorBanner` and leaves it failed. */
  retryMessage: (id: number) => Promise<void>;
  /** Drops a failed copy: from the list, the local cache and the outbox. */
  discardMessage: (id: number) => Promise<void>;
}

/** The hook's signature: `useChatMessages` in ./useChatMessages. */
export type UseChatMessages = (input: ChatMessagesInput) => ChatMessages;
