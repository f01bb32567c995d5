// Where the composer sits under the message list, and what the pane hands it.

import type { ServerSocketRef } from '../../../foundation/session/socketRegistry';
import type { ChatMessage, GifItem, ServerMember } from '../../../foundation/store/types';

/** What the message being replied to looks like to the composer. */
export interface ReplyingTo {
  id: number;
  senderId: string;
  content: string;
  type: 'text' | 'gif';
}

export interface ChatInputSlotProps {
  channelId: string;
  serverUrl: string;
  onSend: (text: string) => Promise<void>;
  onSendGif: (gif: GifItem) => Promise<void>;
  gifEnabled: boolean;
  socketRef: ServerSocketRef;
  members: ServerMember[];
  messages: ChatMessage[];
  onRequestEdit: (id: number) => void;
  replyingTo: ReplyingTo | null;
  onCancelReply: () => void;
}

/** The composer is not part of the pane yet; its place is kept. */
export function ChatInputSlot({ channelId }: ChatInputSlotProps) {
  return <div data-region="chat-input" data-channel-id={channelId} />;
}
